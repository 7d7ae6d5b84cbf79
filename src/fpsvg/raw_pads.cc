#include "fpsvg/geometry.h"

#include "extract/footprint_pass.h"
#include "platform/json_io.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pinloom {

using nlohmann::json;

// A lead dimension counts only when it is a JSON number; anything else the
// model wrote (a string, null, a nested object) leaves the default in place.
static std::optional<double> lead_dim(const json& lead_dimensions, std::string_view key) {
  return number_member(lead_dimensions, key);
}

// Position of pad `i` of a row of `n` centred on the body axis.
static double row_offset(std::uint64_t i, std::uint64_t n, double pitch) {
  double half = (static_cast<double>(n) - 1.0) / 2.0;
  return (static_cast<double>(i) - half) * pitch;
}

// The same row walked the other way. Written out rather than negated so the
// middle pad of an odd row sits at +0, not -0.
static double row_offset_reversed(std::uint64_t i, std::uint64_t n, double pitch) {
  double half = (static_cast<double>(n) - 1.0) / 2.0;
  return (half - static_cast<double>(i)) * pitch;
}

static RawPad make_pad(std::uint64_t number, double x, double y, double w, double h) {
  return RawPad{std::to_string(number), x, y, w, h};
}

// Four sides counter-clockwise from the top of the left side, plus one centre
// pad when the count does not divide by four.
static std::vector<RawPad> quad_pads(std::uint32_t pad_count, const json& lead, double bx, double by) {
  std::vector<RawPad> pads;
  if (pad_count > k_max_counted_pads) return pads;
  double pitch = lead_dim(lead, "pitch_x")
                     .value_or(lead_dim(lead, "pitch_y").value_or(lead_dim(lead, "pitch").value_or(0.5)));
  double pw = lead_dim(lead, "pad_w").value_or(0.25);
  double ph = lead_dim(lead, "pad_h").value_or(0.65);
  std::uint64_t n = pad_count / 4;
  double ex = bx / 2.0 + 0.2;
  double ey = by / 2.0 + 0.2;
  pads.reserve(4 * n + 1);
  std::uint64_t number = 1;
  for (std::uint64_t i = 0; i < n; ++i)
    pads.push_back(make_pad(number++, -ex, row_offset(i, n, pitch), ph, pw));
  for (std::uint64_t i = 0; i < n; ++i)
    pads.push_back(make_pad(number++, row_offset(i, n, pitch), ey, pw, ph));
  for (std::uint64_t i = 0; i < n; ++i)
    pads.push_back(make_pad(number++, ex, row_offset_reversed(i, n, pitch), ph, pw));
  for (std::uint64_t i = 0; i < n; ++i)
    pads.push_back(make_pad(number++, row_offset_reversed(i, n, pitch), -ey, pw, ph));
  if (pad_count % 4 != 0) {
    double side = std::fmax(std::fmin(bx, by) * 0.6, 1.0);
    pads.push_back(make_pad(number, 0.0, 0.0, side, side));
  }
  return pads;
}

// Two rows of gull-wing leads, offset by the body's y size `body`.
static std::vector<RawPad> dual_row_pads(std::uint32_t pad_count, const json& lead, double body) {
  std::vector<RawPad> pads;
  if (pad_count > k_max_counted_pads) return pads;
  auto px = lead_dim(lead, "pitch_x");
  auto py = lead_dim(lead, "pitch_y");
  double pitch = 0.0;
  if (px && py) {
    pitch = std::fmin(*px, *py);
  } else if (px) {
    pitch = *px;
  } else if (py) {
    pitch = *py;
  } else {
    pitch = lead_dim(lead, "pitch").value_or(1.27);
  }
  double pw = lead_dim(lead, "pad_w").value_or(0.6);
  double ph = lead_dim(lead, "pad_h").value_or(1.55);
  std::uint64_t n = pad_count / 2;
  double ex = ph / 2.0 + 0.1 + body / 2.0;
  pads.reserve(2 * n);
  std::uint64_t number = 1;
  for (std::uint64_t i = 0; i < n; ++i)
    pads.push_back(make_pad(number++, -ex, row_offset(i, n, pitch), ph, pw));
  for (std::uint64_t i = 0; i < n; ++i)
    pads.push_back(make_pad(number++, ex, row_offset_reversed(i, n, pitch), ph, pw));
  return pads;
}

// Fixed SOT-23 style layouts; other counts fall back to a plain dual row.
static std::vector<RawPad> sot_pads(std::uint32_t pad_count, double bx, double by) {
  double ex = bx / 2.0 + 0.3;
  auto pad = [](const char* number, double x, double y) { return RawPad{number, x, y, 0.5, 0.6}; };
  switch (pad_count) {
    case 3: return {pad("1", -ex, -0.475), pad("2", -ex, 0.475), pad("3", ex, 0.0)};
    case 5:
      return {pad("1", -ex, -0.95), pad("2", -ex, 0.0), pad("3", -ex, 0.95), pad("4", ex, 0.95),
              pad("5", ex, -0.95)};
    case 6:
      return {pad("1", -ex, -0.95), pad("2", -ex, 0.0), pad("3", -ex, 0.95),
              pad("4", ex, 0.95),   pad("5", ex, 0.0),  pad("6", ex, -0.95)};
    default:
      // The lead dimensions are ignored on purpose: the SOT answer rarely
      // describes a dual row faithfully.
      return dual_row_pads(pad_count, json(), by);
  }
}

// A ball name: one ASCII letter for the row (A = 1), then the column number.
static std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_ball_name(std::string_view key) {
  if (key.empty()) return std::nullopt;
  char c = key.front();
  std::uint32_t row = 0;
  if (c >= 'A' && c <= 'Z') {
    row = static_cast<std::uint32_t>(c - 'A' + 1);
  } else if (c >= 'a' && c <= 'z') {
    row = static_cast<std::uint32_t>(c - 'a' + 1);
  } else {
    return std::nullopt;
  }
  auto column = parse_u32(key.substr(1));
  if (!column) return std::nullopt;
  return std::make_pair(row, *column);
}

// Balls placed by their names; keys that are not ball names are skipped.
static std::vector<RawPad> grid_pads(const json& descriptions, const json& lead) {
  std::vector<RawPad> pads;
  if (!descriptions.is_object()) return pads;
  double pitch = lead_dim(lead, "pitch_x").value_or(lead_dim(lead, "pitch").value_or(0.5));
  double ball = lead_dim(lead, "pad_w").value_or(0.25);
  struct Ball {
    std::string key;
    std::uint32_t row;
    std::uint32_t column;
  };
  std::vector<Ball> balls;
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  for (const auto& item : descriptions.items()) {
    auto parsed = parse_ball_name(item.key());
    if (!parsed) continue;
    balls.push_back(Ball{item.key(), parsed->first, parsed->second});
    rows = std::max(rows, parsed->first);
    cols = std::max(cols, parsed->second);
  }
  if (balls.empty() || rows == 0 || cols == 0) return pads;
  double x0 = (static_cast<double>(cols) - 1.0) * pitch / 2.0;
  double y0 = (static_cast<double>(rows) - 1.0) * pitch / 2.0;
  pads.reserve(balls.size());
  for (const auto& b : balls) {
    pads.push_back(RawPad{b.key, (static_cast<double>(b.column) - 1.0) * pitch - x0,
                          (static_cast<double>(b.row) - 1.0) * pitch - y0, ball, ball});
  }
  return pads;
}

// Two rows of through-hole pins.
static std::vector<RawPad> dip_pads(std::uint32_t pad_count, const json& lead, double bx) {
  std::vector<RawPad> pads;
  if (pad_count > k_max_counted_pads) return pads;
  double pitch = lead_dim(lead, "pitch_y").value_or(lead_dim(lead, "pitch").value_or(2.54));
  std::uint64_t n = pad_count / 2;
  double ex = bx / 2.0 + 1.0;
  pads.reserve(2 * n);
  std::uint64_t number = 1;
  for (std::uint64_t i = 0; i < n; ++i)
    pads.push_back(make_pad(number++, -ex, row_offset(i, n, pitch), 1.6, 1.6));
  for (std::uint64_t i = 0; i < n; ++i)
    pads.push_back(make_pad(number++, ex, row_offset_reversed(i, n, pitch), 1.6, 1.6));
  return pads;
}

// Half-holes on the body outline: top edge, right edge, then bottom edge.
// The left edge is usually the antenna end of a module and gets nothing.
static std::vector<RawPad> castellated_pads(const json& descriptions, double bx, double by) {
  std::vector<RawPad> pads;
  if (!descriptions.is_object() || descriptions.empty()) return pads;
  struct Key {
    std::string text;
    std::uint32_t value;
  };
  std::vector<Key> keys;
  keys.reserve(descriptions.size());
  for (const auto& item : descriptions.items()) {
    keys.push_back(Key{item.key(), parse_u32(item.key()).value_or(4294967295u)});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.value < b.value; });
  std::size_t per = std::max<std::size_t>(keys.size() / 3, 1);
  double sx = 0.9 * bx / static_cast<double>(per);
  double sy = 0.9 * by / static_cast<double>(per);
  pads.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::size_t side = i / per;
    double j = static_cast<double>(i % per);
    if (side == 0) {
      pads.push_back(RawPad{keys[i].text, j * sx - bx / 2.0 + sx / 2.0, -by / 2.0, 0.6 * sx, 0.6});
    } else if (side == 1) {
      pads.push_back(RawPad{keys[i].text, bx / 2.0, j * sy - by / 2.0 + sy / 2.0, 0.6, 0.6 * sx});
    } else {
      pads.push_back(RawPad{keys[i].text, bx / 2.0 - j * sx - sx / 2.0, by / 2.0, 0.6 * sx, 0.6});
    }
  }
  return pads;
}

// Two-terminal and four-terminal chip parts; nothing else is a chip layout.
static std::vector<RawPad> chip_pads(std::uint32_t pad_count, double bx) {
  if (pad_count == 2) {
    double w = 0.25 * bx;
    double ex = bx / 2.0 + w / 2.0;
    return {RawPad{"1", -ex, 0.0, w, 0.6}, RawPad{"2", ex, 0.0, w, 0.6}};
  }
  if (pad_count == 4) {
    double w = 0.2 * bx;
    double ex = bx / 2.0 + w / 2.0;
    return {RawPad{"1", -ex, -0.6, w, 0.5}, RawPad{"2", -ex, 0.6, w, 0.5}, RawPad{"3", ex, 0.6, w, 0.5},
            RawPad{"4", ex, -0.6, w, 0.5}};
  }
  return {};
}

// One straight row of pins, along the pitch that is given or the longer body side.
static std::vector<RawPad> single_row_pads(std::uint32_t pad_count, const json& lead, double bx, double by) {
  std::vector<RawPad> pads;
  if (pad_count > k_max_counted_pads) return pads;
  double px = lead_dim(lead, "pitch_x").value_or(0.0);
  double py = lead_dim(lead, "pitch_y").value_or(0.0);
  double pitch = 2.54;
  bool along_x = bx >= by;
  if (px > 0.01 && px >= py) {
    pitch = px;
    along_x = true;
  } else if (py > 0.01) {
    pitch = py;
    along_x = false;
  }
  double s = std::fmin(std::fmax(pitch * 0.55, 0.5), 1.6);
  pads.reserve(pad_count);
  for (std::uint64_t i = 0; i < pad_count; ++i) {
    double along = row_offset(i, pad_count, pitch);
    pads.push_back(along_x ? make_pad(i + 1, along, 0.0, s, s) : make_pad(i + 1, 0.0, along, s, s));
  }
  return pads;
}

// The layout of the package's family, before the finiteness check.
static std::vector<RawPad> family_pads(const FootprintPass& fp) {
  PackageFamily family = classify_package_family(fp.package_name);
  // fmax also turns a NaN body size into the 1 mm floor.
  double bx = std::fmax(fp.bodyDimensions.x, 1.0);
  double by = std::fmax(fp.bodyDimensions.y, 1.0);
  const json& lead = fp.leadDimensions;
  switch (family) {
    case PackageFamily::qfn: return quad_pads(fp.padCount, lead, bx, by);
    case PackageFamily::dual_side: return dual_row_pads(fp.padCount, lead, by);
    case PackageFamily::sot: return sot_pads(fp.padCount, bx, by);
    case PackageFamily::bga: return grid_pads(fp.padDescriptions, lead);
    case PackageFamily::lga: {
      auto pads = grid_pads(fp.padDescriptions, lead);
      if (!pads.empty()) return pads;
      return quad_pads(fp.padCount, lead, bx, by);
    }
    case PackageFamily::dip: return dip_pads(fp.padCount, lead, bx);
    case PackageFamily::module: return castellated_pads(fp.padDescriptions, bx, by);
    case PackageFamily::discrete: return chip_pads(fp.padCount, bx);
    case PackageFamily::connector: return single_row_pads(fp.padCount, lead, bx, by);
    case PackageFamily::unknown: return {};
  }
  return {};
}

static bool is_finite_pad(const RawPad& pad) {
  return std::isfinite(pad.x) && std::isfinite(pad.y) && std::isfinite(pad.w) && std::isfinite(pad.h);
}

std::vector<RawPad> generate_raw_pads(const FootprintPass& fp) {
  std::vector<RawPad> pads = family_pads(fp);
  // A pitch or body near the largest double (1e308 mm) runs the row offsets
  // past it. Like an absurd count that is a misreading, and it gets no pads
  // rather than positions that no footprint file or drawing can hold.
  if (!std::all_of(pads.begin(), pads.end(), is_finite_pad)) return {};
  return pads;
}

}  // namespace pinloom
