/*
 * Builds a FootprintPass from a few literals, turns it into a Chip3d with chip_3d_record() and
 * checks the derived package geometry. Two tests read the struct directly; the other two pass it
 * on to chip_3d_object(), because float typing and left-out keys show only in the JSON. The tests
 * are tables whose rows are independent, each run under SCOPED_TRACE so that a failure names its
 * row. Lengths are in millimetres.
 */
#include "emit/documents.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/footprint_pass.h"

namespace pinloom {
namespace {

using nlohmann::json;

// `lead` must be valid JSON text, since json::parse throws on anything else; "null" and "{}" are
// both accepted and give a record without lead data. A null `mechanical` leaves that member as
// FootprintPass initialises it. Body thickness is not a parameter, so rows that need one set it
// afterwards.
FootprintPass footprint(const std::string& package, std::uint32_t pads, double x, double y,
                        const char* lead, const char* mechanical = nullptr) {
  FootprintPass fp;
  fp.package_name = package;
  fp.padCount = pads;
  fp.bodyDimensions.x = x;
  fp.bodyDimensions.y = y;
  fp.leadDimensions = json::parse(lead);
  if (mechanical) fp.mechanical = json::parse(mechanical);
  return fp;
}

// Every family's fixed row, seen through a package without any dimensions.
TEST(Chip3dRecord, FamilyDefaults) {
  const struct {
    const char* package;
    const char* family;
    const char* structural;
    const char* shape;
    double height;
    double standoff;
    const char* lead_color;
  } cases[] = {
      {"VQFN-32", "qfn", "smd_flat_pad", "flat", 0.85, 0.02, "#d4a84b"},
      {"SOIC-8", "dual_side", "smd_gull_wing", "gull_wing", 1.2, 0.1, "#d4a84b"},
      {"SOT-23-5", "sot", "smd_gull_wing", "gull_wing", 1.1, 0.1, "#d4a84b"},
      {"BGA-64", "bga", "smd_ball", "ball", 0.6, 0.12, "#c0c0c0"},
      {"LGA-16", "lga", "smd_flat_pad", "flat", 0.85, 0.02, "#d4a84b"},
      {"PDIP-8", "dip", "thru_hole_pin", "straight_pin", 5.0, 0.0, "#d4a84b"},
      {"ESP32-WROOM-32", "module", "smd_castellated", "castellated", 3.0, 0.0, "#d4a84b"},
      {"R_0603", "discrete", "smd_flat_pad", "flat", 0.55, 0.02, "#d4a84b"},
      {"JST-PH-4", "connector", "thru_hole_pin", "straight_pin", 8.5, 0.0, "#d4a84b"},
      {"TO-220", "unknown", "unknown", "unknown", 1.0, 0.05, "#d4a84b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    // With no thickness, lead data or callouts, the height, standoff and shape can come only from
    // the family row. The pad count is 8 throughout, so the "32" in VQFN-32 must not leak into
    // lead_count.
    const Chip3d chip = chip_3d_record(footprint(c.package, 8, 3.0, 3.0, "null"));
    EXPECT_EQ(chip.package_family, c.family);
    EXPECT_EQ(chip.structural_type, c.structural);
    EXPECT_EQ(chip.lead_shape, c.shape);
    EXPECT_DOUBLE_EQ(chip.body_height_mm, c.height);
    EXPECT_DOUBLE_EQ(chip.standoff_height_mm, c.standoff);
    EXPECT_EQ(chip.lead_color, c.lead_color);
    EXPECT_EQ(chip.body_color, "#333333");
    EXPECT_EQ(chip.lead_count, 8u);
    EXPECT_EQ(chip.pin1_indicator, "chamfer_top_left");
    // Pad size defaults 0.3 x 0.6 whatever the family.
    EXPECT_DOUBLE_EQ(chip.lead_width_mm, 0.3);
    EXPECT_DOUBLE_EQ(chip.lead_length_mm, 0.6);
  }
}

// Each case lists the chip_3d members it pins down and those that must be absent.
TEST(Chip3dRecord, ComputedValues) {
  // Worked values behind the rows. Gull-wing span is pitch_x when that exceeds the body width,
  // otherwise body width plus two pad lengths: 3.0 + 2 * 1.5 = 6.0, or 3.0 + 2 * 0.6 = 4.2 with
  // the default pad. Pin diameter is 0.55 of the pad width: 0.55 * 0.3 = 0.165. On a qfn, 33 pads
  // are 4 * 8 + 1, and the odd one counts as the exposed pad; SOIC-9 has the same remainder and
  // gets none.
  const struct {
    const char* name;
    FootprintPass fp;
    const char* expected;  // members that must match exactly
    // An absent key must be missing altogether: contains() is also true for a key that holds null.
    std::vector<std::string> absent;
  } cases[] = {
      {"qfn without thermal pad, 33 pads", footprint("VQFN-32", 33, 5, 5, R"({"pitch_x": 0.5})"),
       R"({"has_ep": true, "lead_span_mm": 5.0, "lead_pitch_mm": 0.5})",
       {"ep_width_mm", "ep_depth_mm", "ball_diameter_mm", "pin_diameter_mm"}},
      {"qfn without thermal pad, 32 pads", footprint("VQFN-32", 32, 5, 5, "{}"),
       R"({"has_ep": false})", {"ep_width_mm", "ep_depth_mm"}},
      {"thermal pad object on 32 pads", footprint("VQFN-32", 32, 5, 5, R"({"thermal_pad": {"x": 3.1, "y": 3.15}})"),
       R"({"has_ep": true, "ep_width_mm": 3.1, "ep_depth_mm": 3.15})", {}},
      {"thermal pad null is no thermal pad", footprint("SOIC-8", 8, 3.9, 4.9, R"({"thermal_pad": null})"),
       R"({"has_ep": false})", {"ep_width_mm", "ep_depth_mm"}},
      {"thermal pad text marks an EP without size", footprint("SOIC-8", 8, 3.9, 4.9, R"({"thermal_pad": "2.3 x 2.3"})"),
       R"({"has_ep": true})", {"ep_width_mm", "ep_depth_mm"}},
      {"thermal pad with one numeric side", footprint("SOIC-8", 8, 3.9, 4.9, R"({"thermal_pad": {"x": 2.3, "y": "2.3"}})"),
       R"({"has_ep": true, "ep_width_mm": 2.3})", {"ep_depth_mm"}},
      {"qfn remainder ignored on other families", footprint("SOIC-9", 9, 3.9, 4.9, "{}"),
       R"({"has_ep": false})", {}},
      {"gull wing: row pitch wider than the body", footprint("SOIC-8", 8, 3.0, 4.9, R"({"pitch_x": 5.3, "pitch_y": 1.27})"),
       R"({"lead_span_mm": 5.3, "lead_pitch_mm": 1.27})", {}},
      {"gull wing: no pitch, span from pad length", footprint("SOIC-8", 8, 3.0, 4.9, R"({"pad_h": 1.5})"),
       R"({"lead_span_mm": 6.0, "lead_pitch_mm": 0.0, "lead_length_mm": 1.5})", {}},
      {"gull wing decides on unrounded values", footprint("SOT-23", 3, 3.0004, 3.0004, R"({"pitch_x": 3.0002})"),
       R"({"lead_span_mm": 4.2, "body_width_mm": 3.0, "lead_pitch_mm": 3.0})", {}},
      {"gull wing span past the largest double is the body width",
       footprint("SOIC-8", 8, 1.7e308, 4.9, R"({"pad_h": 1.7e308})"), R"({"lead_span_mm": 1.7e308})", {}},
      {"sot span", footprint("SOT-23-5", 5, 2.9, 1.6, R"({"pitch_x": 0.95, "pad_h": 1.0})"),
       R"({"lead_span_mm": 4.9, "lead_pitch_mm": 0.95})", {}},
      {"bga ball from pad width", footprint("BGA-64", 64, 5, 5, R"({"pad_w": 0.3, "pitch_x": 0.8})"),
       R"({"ball_diameter_mm": 0.3, "standoff_height_mm": 0.12, "lead_span_mm": 0.0, "lead_color": "#c0c0c0"})",
       {"pin_diameter_mm", "pin_length_below_body_mm"}},
      {"dip pins from default pad size", footprint("PDIP-8", 8, 6.35, 9.8, "{}"),
       R"({"pin_diameter_mm": 0.165, "pin_length_below_body_mm": 3.0, "lead_span_mm": 0.0})",
       {"ball_diameter_mm"}},
      {"connector pins", footprint("PinHeader_1x04", 4, 10, 2.5, R"({"pad_w": 1.7, "pad_h": 1.7})"),
       R"({"pin_diameter_mm": 0.935, "pin_length_below_body_mm": 3.0})", {"ball_diameter_mm"}},
      {"lga span is the body width", footprint("LGA-14", 14, 3.0, 2.5, "{}"),
       R"({"lead_span_mm": 3.0})", {}},
      {"no mechanical: body raised to 0.5, height from thickness",
       [] {
         // Both sides lie below the 0.5 minimum and are raised to it, so the chamfer follows from
         // the raised size: 0.08 * 0.5 = 0.04. The lambda is called on the spot because
         // footprint() has no thickness parameter.
         auto fp = footprint("SOIC-8", 8, 0.2, 0.3, "{}");
         fp.bodyDimensions.thickness_max = 1.75;
         return fp;
       }(),
       R"({"body_width_mm": 0.5, "body_depth_mm": 0.5, "body_height_mm": 1.75,
           "corner_chamfer_mm": 0.04, "lead_shape": "gull_wing", "pin1_indicator": "chamfer_top_left"})",
       {}},
      {"jedec callouts win over the record",
       [] {
         // Each callout competes with a different value from the record, so the result shows which
         // one was used. E1 (3.9) beats E (6.0) for the depth and A2 (1.25) beats both A (1.75)
         // and thickness_max (2.0) for the height. The span combines the two sources: D as body
         // width plus two pad_h, 4.9 + 2 * 1.5 = 7.9, not L. The chamfer is 0.08 of the smaller
         // side, 0.08 * 3.9 = 0.312.
         auto fp = footprint("SOIC-8", 8, 3.0, 3.0, R"({"pad_w": 0.6, "pad_h": 1.5})",
                             R"({"jedec_dims": {"D": {"value": 4.9}, "E": {"value": 6.0}, "E1": {"value": 3.9},
                                 "A": {"value": 1.75}, "A2": {"value": 1.25}, "A1": {"value": 0.175},
                                 "b": {"value": 0.41}, "L": {"value": 0.835}}})");
         fp.bodyDimensions.thickness_max = 2.0;
         return fp;
       }(),
       R"({"body_width_mm": 4.9, "body_depth_mm": 3.9, "body_height_mm": 1.25, "standoff_height_mm": 0.175,
           "lead_width_mm": 0.41, "lead_length_mm": 0.835, "corner_chamfer_mm": 0.312, "lead_span_mm": 7.9})",
       {}},
      {"E stands in for E1, A for A2", footprint("SOIC-8", 8, 3.0, 3.0, "{}",
                                                  R"({"jedec_dims": {"E": {"value": 3.9}, "A": {"value": 1.6}}})"),
       R"({"body_depth_mm": 3.9, "body_height_mm": 1.6})", {}},
      {"callouts without a numeric value are ignored",
       [] {
         // A callout counts only as an object with a numeric "value". Text, a missing value, a
         // bare number and null each fall through to the next source, so the height is
         // thickness_max 1.5 and not the bare 1.75 under "A".
         auto fp = footprint("SOIC-8", 8, 3.0, 4.0, "{}",
                             R"({"jedec_dims": {"D": {"value": "4.9"}, "E1": {"min": 3.8}, "A": 1.75,
                                 "A1": {"value": null}, "b": {}}})");
         fp.bodyDimensions.thickness_max = 1.5;
         return fp;
       }(),
       R"({"body_width_mm": 3.0, "body_depth_mm": 4.0, "body_height_mm": 1.5,
           "standoff_height_mm": 0.1, "lead_width_mm": 0.3})",
       {}},
      {"jedec_dims not an object", footprint("SOIC-8", 8, 3.0, 4.0, "{}", R"({"jedec_dims": [1, 2]})"),
       R"({"body_width_mm": 3.0, "body_depth_mm": 4.0})", {}},
      {"mechanical not an object", footprint("SOIC-8", 8, 3.0, 4.0, "{}", R"("see page 30")"),
       R"({"body_width_mm": 3.0, "lead_shape": "gull_wing", "pin1_indicator": "chamfer_top_left"})", {}},
      {"lead dimensions not an object", footprint("SOIC-8", 8, 3.0, 4.0, R"([0.5, 1.27])"),
       R"({"lead_width_mm": 0.3, "lead_length_mm": 0.6, "lead_pitch_mm": 0.0, "lead_span_mm": 4.2, "has_ep": false})",
       {}},
      {"named lead shape replaces the default", footprint("SOIC-8", 8, 3.9, 4.9, "{}", R"({"lead_shape": "j_lead"})"),
       R"({"lead_shape": "j_lead", "structural_type": "smd_gull_wing"})", {}},
      {"unknown lead shape keeps the default", footprint("SOIC-8", 8, 3.9, 4.9, "{}", R"({"lead_shape": "J-lead"})"),
       R"({"lead_shape": "gull_wing"})", {}},
      {"lead shape not a string", footprint("VQFN-16", 16, 3, 3, "{}", R"({"lead_shape": ["flat"]})"),
       R"({"lead_shape": "flat"})", {}},
      {"rounding halves away from zero", footprint("VQFN-16", 16, 3, 3, R"({"pitch_x": 0.0625, "pad_w": 0.0625})"),
       R"({"lead_pitch_mm": 0.063, "lead_width_mm": 0.063})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json chip = chip_3d_object(chip_3d_record(c.fp));
    const json expected = json::parse(c.expected);
    for (const auto& [key, value] : expected.items()) {
      SCOPED_TRACE(key);
      // Stops the whole test, later rows included, because at() below would throw on a missing
      // key.
      ASSERT_TRUE(chip.contains(key));
      // Write expected lengths with a decimal point. "3.0" parses as a float and takes this
      // branch; "3" would go to the else branch, where nlohmann treats 3 and 3.0 as equal and the
      // type check is lost.
      if (value.is_number_float()) {
        // Lengths are floats in the file, even whole ones.
        EXPECT_TRUE(chip.at(key).is_number_float());
        EXPECT_DOUBLE_EQ(chip.at(key).get<double>(), value.get<double>());
      } else {
        EXPECT_EQ(chip.at(key), value);
      }
    }
    for (const std::string& key : c.absent) EXPECT_FALSE(chip.contains(key)) << key;
  }
}

// Known lower-case words map to a marking with its position. Other strings pass through unchanged,
// even "Dot" and the empty string, while a missing or non-string value gives the chamfer default.
// This differs from lead_shape, where an unknown string falls back to the family's shape.
TEST(Chip3dRecord, Pin1IndicatorMarkings) {
  const struct {
    const char* mechanical;
    const char* want;
  } cases[] = {
      {R"({"pin1_indicator": "chamfer"})", "chamfer_top_left"},
      {R"({"pin1_indicator": "dot"})", "dot_top_left"},
      {R"({"pin1_indicator": "bar"})", "bar_pin1_side"},
      {R"({"pin1_indicator": "notch"})", "notch_top_center"},
      {R"({"pin1_indicator": "none"})", "none"},
      {R"({"pin1_indicator": "Dot"})", "Dot"},
      {R"({"pin1_indicator": ""})", ""},
      {R"({"pin1_indicator": 1})", "chamfer_top_left"},
      {R"({"pin1_indicator": null})", "chamfer_top_left"},
      {R"({})", "chamfer_top_left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mechanical);
    EXPECT_EQ(chip_3d_record(footprint("SOIC-8", 8, 3.9, 4.9, "{}", c.mechanical)).pin1_indicator,
              c.want);
  }
}

// Whole-number inputs are the telling case: 6.0 has to stay a float so that it is written as "6.0"
// and not "6". The count goes the other way, and is_number_integer() accepts signed and unsigned
// values alike.
TEST(Chip3dObject, WholeNumbersAreWrittenAsFloatsAndCountAsInteger) {
  const json chip = chip_3d_object(chip_3d_record(footprint("PDIP-8", 8, 6.0, 9.0, "{}")));
  EXPECT_TRUE(chip.at("body_width_mm").is_number_float());
  EXPECT_TRUE(chip.at("pin_length_below_body_mm").is_number_float());
  EXPECT_TRUE(chip.at("lead_span_mm").is_number_float());
  EXPECT_TRUE(chip.at("lead_count").is_number_integer());
  EXPECT_TRUE(chip.at("has_ep").is_boolean());
}

}  // namespace
}  // namespace pinloom
