#include "emit/documents.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "extract/footprint_pass.h"
#include "fpsvg/geometry.h"
#include "platform/json_io.h"

namespace pinloom {

using nlohmann::json;

namespace {

// How the outer extent of the leads follows from the body.
enum class SpanRule { body_width, gull_wing, none };

// Fixed 3D defaults of one package family.
struct FamilyRow {
  const char* structural_type;
  const char* lead_shape;
  double height;
  double standoff;  // ignored for BGAs, whose standoff follows the ball size
  SpanRule span;
};

}  // namespace

static FamilyRow family_row(PackageFamily family) {
  switch (family) {
    case PackageFamily::qfn: return {"smd_flat_pad", "flat", 0.85, 0.02, SpanRule::body_width};
    case PackageFamily::dual_side: return {"smd_gull_wing", "gull_wing", 1.2, 0.1, SpanRule::gull_wing};
    case PackageFamily::sot: return {"smd_gull_wing", "gull_wing", 1.1, 0.1, SpanRule::gull_wing};
    case PackageFamily::bga: return {"smd_ball", "ball", 0.6, 0.0, SpanRule::none};
    case PackageFamily::lga: return {"smd_flat_pad", "flat", 0.85, 0.02, SpanRule::body_width};
    case PackageFamily::dip: return {"thru_hole_pin", "straight_pin", 5.0, 0.0, SpanRule::none};
    case PackageFamily::module: return {"smd_castellated", "castellated", 3.0, 0.0, SpanRule::none};
    case PackageFamily::discrete: return {"smd_flat_pad", "flat", 0.55, 0.02, SpanRule::none};
    case PackageFamily::connector: return {"thru_hole_pin", "straight_pin", 8.5, 0.0, SpanRule::none};
    case PackageFamily::unknown: break;
  }
  return {"unknown", "unknown", 1.0, 0.05, SpanRule::none};
}

// The "value" of the JEDEC callout `key` in the mechanical section, when every
// step down to it exists and the value is a number.
static std::optional<double> jedec(const std::optional<json>& mechanical, std::string_view key) {
  if (!mechanical) return std::nullopt;
  const json* dims = find_member(*mechanical, "jedec_dims");
  if (!dims) return std::nullopt;
  const json* callout = find_member(*dims, key);
  if (!callout) return std::nullopt;
  return number_member(*callout, "value");
}

static std::string lead_shape(const std::optional<json>& mechanical, const char* fallback) {
  static constexpr std::array<std::string_view, 7> k_shapes = {
      "gull_wing", "j_lead", "flat", "ball", "straight_pin", "castellated", "no_lead"};
  if (mechanical) {
    if (auto shape = string_member(*mechanical, "lead_shape")) {
      if (std::find(k_shapes.begin(), k_shapes.end(), *shape) != k_shapes.end()) return *shape;
    }
  }
  return fallback;
}

static std::string pin1_indicator(const std::optional<json>& mechanical) {
  std::optional<std::string> marking;
  if (mechanical) marking = string_member(*mechanical, "pin1_indicator");
  if (!marking) return "chamfer_top_left";
  if (*marking == "chamfer") return "chamfer_top_left";
  if (*marking == "dot") return "dot_top_left";
  if (*marking == "bar") return "bar_pin1_side";
  if (*marking == "notch") return "notch_top_center";
  return *marking;
}

Chip3d chip_3d_record(const FootprintPass& fp) {
  const PackageFamily family = classify_package_family(fp.package_name);
  const FamilyRow row = family_row(family);
  const json& lead = fp.leadDimensions;
  const std::optional<json>& mech = fp.mechanical;

  const double pad_w = number_member(lead, "pad_w").value_or(0.3);
  const double pad_h = number_member(lead, "pad_h").value_or(0.6);

  double body_w = std::max(fp.bodyDimensions.x, 0.5);
  if (auto d = jedec(mech, "D")) body_w = *d;
  double body_d = std::max(fp.bodyDimensions.y, 0.5);
  if (auto e1 = jedec(mech, "E1")) {
    body_d = *e1;
  } else if (auto e = jedec(mech, "E")) {
    body_d = *e;
  }
  double body_h = row.height;
  if (auto a2 = jedec(mech, "A2")) {
    body_h = *a2;
  } else if (auto a = jedec(mech, "A")) {
    body_h = *a;
  } else if (fp.bodyDimensions.thickness_max) {
    body_h = *fp.bodyDimensions.thickness_max;
  }

  double span = 0.0;
  switch (row.span) {
    case SpanRule::body_width:
      span = body_w;
      break;
    case SpanRule::gull_wing: {
      // A pitch wider than the body is the row-to-row distance the datasheet
      // gave; otherwise the leads reach one pad length beyond each side.
      const double across = std::max(number_member(lead, "pitch_x").value_or(0.0),
                                     number_member(lead, "pitch_y").value_or(0.0));
      span = across > std::min(body_w, body_d) ? across : body_w + 2.0 * pad_h;
      // Only a misread body or pad near 1e308 mm gets here; a JSON file
      // cannot hold the infinite sum, so the body width stands in for it.
      if (!std::isfinite(span)) span = body_w;
      break;
    }
    case SpanRule::none:
      break;
  }

  Chip3d chip;
  chip.package_family = family_name(family);
  chip.structural_type = row.structural_type;
  chip.lead_shape = lead_shape(mech, row.lead_shape);

  const json* thermal = find_member(lead, "thermal_pad");
  const bool thermal_present = thermal && !thermal->is_null();
  chip.has_ep = thermal_present || (family == PackageFamily::qfn && fp.padCount % 4 != 0);
  if (thermal_present) {
    if (auto x = number_member(*thermal, "x")) chip.ep_width_mm = round3(*x);
    if (auto y = number_member(*thermal, "y")) chip.ep_depth_mm = round3(*y);
  }

  chip.lead_width_mm = round3(jedec(mech, "b").value_or(std::min(pad_w, pad_h)));
  chip.lead_length_mm = round3(jedec(mech, "L").value_or(std::max(pad_w, pad_h)));
  const double standoff = family == PackageFamily::bga ? 0.4 * pad_w : row.standoff;
  chip.standoff_height_mm = round3(jedec(mech, "A1").value_or(standoff));

  if (family == PackageFamily::bga) chip.ball_diameter_mm = round3(pad_w);
  if (family == PackageFamily::dip || family == PackageFamily::connector) {
    chip.pin_diameter_mm = round3(std::min(pad_w, pad_h) * 0.55);
    chip.pin_length_below_body_mm = 3.0;
  }

  chip.pin1_indicator = pin1_indicator(mech);
  chip.corner_chamfer_mm = round3(std::min(body_w, body_d) * 0.08);
  chip.body_width_mm = round3(body_w);
  chip.body_depth_mm = round3(body_d);
  chip.body_height_mm = round3(body_h);
  chip.lead_span_mm = round3(span);
  chip.lead_pitch_mm = round3(effective_pitch(family, lead));
  chip.lead_count = fp.padCount;
  chip.body_color = "#333333";
  chip.lead_color = family == PackageFamily::bga ? "#c0c0c0" : "#d4a84b";
  return chip;
}

json chip_3d_object(const Chip3d& chip) {
  json o = json::object();
  if (chip.ball_diameter_mm) o["ball_diameter_mm"] = *chip.ball_diameter_mm;
  o["body_color"] = chip.body_color;
  o["body_depth_mm"] = chip.body_depth_mm;
  o["body_height_mm"] = chip.body_height_mm;
  o["body_width_mm"] = chip.body_width_mm;
  o["corner_chamfer_mm"] = chip.corner_chamfer_mm;
  if (chip.ep_depth_mm) o["ep_depth_mm"] = *chip.ep_depth_mm;
  if (chip.ep_width_mm) o["ep_width_mm"] = *chip.ep_width_mm;
  o["has_ep"] = chip.has_ep;
  o["lead_color"] = chip.lead_color;
  o["lead_count"] = chip.lead_count;
  o["lead_length_mm"] = chip.lead_length_mm;
  o["lead_pitch_mm"] = chip.lead_pitch_mm;
  o["lead_shape"] = chip.lead_shape;
  o["lead_span_mm"] = chip.lead_span_mm;
  o["lead_width_mm"] = chip.lead_width_mm;
  o["package_family"] = chip.package_family;
  o["pin1_indicator"] = chip.pin1_indicator;
  if (chip.pin_diameter_mm) o["pin_diameter_mm"] = *chip.pin_diameter_mm;
  if (chip.pin_length_below_body_mm) o["pin_length_below_body_mm"] = *chip.pin_length_below_body_mm;
  o["standoff_height_mm"] = chip.standoff_height_mm;
  o["structural_type"] = chip.structural_type;
  return o;
}

}  // namespace pinloom
