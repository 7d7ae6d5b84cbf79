#include "fpsvg/drawings.h"

#include "extract/footprint_pass.h"
#include "fpsvg/geometry.h"
#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pinloom {

// Drawing scale: 80 px per mm.
static constexpr double k_px_per_mm = 80.0;

// Fixed-point text with `digits` decimals, correctly rounded, "-0.0" keeping
// its sign. A non-finite value (only reachable from absurd sizes such as an
// infinite body) is drawn as 0 so the document never carries "nan" or "inf",
// which no SVG reader accepts as a length.
static std::string fixed(double value, int digits) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[400];  // the largest double has 309 integer digits
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  if (ec != std::errc()) return "0." + std::string(static_cast<std::size_t>(digits), '0');
  return std::string(buffer, end);
}

// Truncate toward zero into the 32-bit range, clamping at its ends; NaN is 0.
static std::int32_t to_i32_saturating(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Character data for an element: the three markup escapes, plus repair of
// what XML cannot carry at all. Invalid UTF-8 and the control characters
// XML 1.0 forbids (a model may put them in a package name) become U+FFFD, so
// the drawing stays a well-formed document.
static std::string xml_text(std::string_view text) {
  std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(valid[i]);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += "\xEF\xBF\xBD";
    } else if (c == 0xEF && i + 2 < valid.size() && static_cast<unsigned char>(valid[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(valid[i + 2]) & 0xFE) == 0xBE) {
      out += "\xEF\xBF\xBD";  // U+FFFE and U+FFFF are not XML characters either
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Pin 1 is highlighted: "1" for counted layouts, "A1" for ball grids.
static bool is_pin_one(std::string_view number) {
  if (number == "1") return true;
  return number.size() == 2 && (number[0] == 'A' || number[0] == 'a') && number[1] == '1';
}

static const char* const k_style_lines =
    "  <style>\n"
    "    .bg { fill: #0d1117; }\n"
    "    .body { fill: #2c5f2d; stroke: #ffffff; stroke-width: 0.6; }\n"
    "    .courtyard { fill: none; stroke: #4a5560; stroke-width: 0.5; stroke-dasharray: 4 3; }\n"
    "    .pad { fill: #d68830; stroke: #5a3a14; stroke-width: 0.4; }\n"
    "    .pin-num { fill: #ffffff; font: 600 9px 'Liberation Sans', sans-serif; text-anchor: middle; "
    "dominant-baseline: central; }\n"
    "    .pin1 { fill: #ff5555; }\n"
    "    .pin1-pad { fill: #e8a040; stroke: #ff5555; stroke-width: 1.0; }\n"
    "    .drill { fill: #0d1117; stroke: #333; stroke-width: 0.3; }\n"
    "    .ep { fill: #c0a050; stroke: #5a3a14; stroke-width: 0.4; opacity: 0.85; }\n"
    "    .caption { fill: #c9d1d9; font: 11px 'Liberation Sans', sans-serif; }\n"
    "    .stamp { fill: #f0883e; font: 600 10px 'Liberation Sans', sans-serif; }\n"
    "  </style>\n";

std::string render_footprint_svg(std::string_view mpn, const FootprintPass& fp) {
  PackageFamily family = classify_package_family(fp.package_name);
  double bx = std::fmax(fp.bodyDimensions.x, 1.0);
  double by = std::fmax(fp.bodyDimensions.y, 1.0);
  std::vector<RawPad> pads = generate_raw_pads(fp);
  double pitch = effective_pitch(family, fp.leadDimensions);
  double ox = bx / 2.0 + 1.0;
  double oy = by / 2.0 + 1.0;
  double wf = (ox + ox) * k_px_per_mm;
  double hf = (oy + oy) * k_px_per_mm;
  // 64-bit so that a height clamped to the 32-bit limit still adds up right.
  std::int64_t w = to_i32_saturating(wf);
  std::int64_t h = to_i32_saturating(hf);
  bool no_round = family == PackageFamily::dip || family == PackageFamily::connector || !(pitch > 0);

  const std::string ws = std::to_string(w);
  const std::string total_h = std::to_string(h + 60);
  std::string svg;
  svg.reserve(2048 + pads.size() * 200);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + ws + "\" height=\"" + total_h + "\" viewBox=\"0 0 " +
         ws + " " + total_h + "\">\n";
  svg += k_style_lines;
  svg += "  <rect class=\"bg\" width=\"" + ws + "\" height=\"" + total_h + "\"/>\n";
  svg += "  <rect class=\"courtyard\" x=\"" + fixed((ox - ox) * k_px_per_mm, 1) + "\" y=\"" +
         fixed((oy - oy) * k_px_per_mm, 1) + "\" width=\"" + fixed(wf, 1) + "\" height=\"" + fixed(hf, 1) + "\"/>\n";
  svg += "  <rect class=\"body\" x=\"" + fixed((ox - bx / 2.0) * k_px_per_mm, 1) + "\" y=\"" +
         fixed((oy - by / 2.0) * k_px_per_mm, 1) + "\" width=\"" + fixed(bx * k_px_per_mm, 1) + "\" height=\"" +
         fixed(by * k_px_per_mm, 1) + "\" rx=\"2\"/>\n";
  svg += "  <circle class=\"pin1\" cx=\"" + fixed((ox - bx / 2.0 + 0.4) * k_px_per_mm, 1) + "\" cy=\"" +
         fixed((oy - by / 2.0 + 0.4) * k_px_per_mm, 1) + "\" r=\"6\"/>\n";

  for (const RawPad& pad : pads) {
    double cx = (pad.x + ox) * k_px_per_mm;
    double cy = (pad.y + oy) * k_px_per_mm;
    double wp = pad.w * k_px_per_mm;
    double hp = pad.h * k_px_per_mm;
    const char* suffix = is_pin_one(pad.number) ? " pin1-pad" : "";
    const std::string cxs = fixed(cx, 1);
    const std::string cys = fixed(cy, 1);
    if (family == PackageFamily::bga || family == PackageFamily::dip || family == PackageFamily::connector) {
      double r = std::fmin(wp, hp) / 2.0;
      svg += std::string("  <circle class=\"pad") + suffix + "\" cx=\"" + cxs + "\" cy=\"" + cys + "\" r=\"" +
             fixed(r, 1) + "\"/>\n";
      if (family != PackageFamily::bga) {
        svg += "  <circle class=\"drill\" cx=\"" + cxs + "\" cy=\"" + cys + "\" r=\"" + fixed(0.55 * r, 1) + "\"/>\n";
      }
    } else {
      std::string rx;
      if (!no_round && !is_exposed_pad(pad.number, fp.padCount, family)) {
        double rr = std::fmin(wp, hp) * 0.25;
        if (rr > 0.5) rx = " rx=\"" + fixed(rr, 1) + "\"";
      }
      svg += std::string("  <rect class=\"pad") + suffix + "\" x=\"" + fixed(cx - wp / 2.0, 1) + "\" y=\"" +
             fixed(cy - hp / 2.0, 1) + "\" width=\"" + fixed(wp, 1) + "\" height=\"" + fixed(hp, 1) + "\"" + rx +
             "/>\n";
    }
    svg += "  <text class=\"pin-num\" x=\"" + cxs + "\" y=\"" + cys + "\">" + xml_text(pad.number) + "</text>\n";
  }

  std::string caption = std::string(mpn) + " \u2014 " + fp.package_name + " (" + std::to_string(fp.padCount) +
                        " pads, " + fixed(bx, 2) + "\u00D7" + fixed(by, 2) + " mm)";
  svg += "  <text class=\"caption\" x=\"20\" y=\"" + std::to_string(h + 30) + "\">" + xml_text(caption) + "</text>\n";
  svg += "  <text class=\"stamp\" x=\"20\" y=\"" + std::to_string(h + 48) +
         "\">pinloom \u2014 derived from manufacturer datasheet mechanical drawing</text>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace pinloom
