/*
 * Supplies the fixed inputs and text helpers for comparing emitted JSON with golden files. The
 * context, symbol, footprint and lookup builders return fresh values, so a test may alter its copy
 * freely. Their contents reappear in the golden files, so a change to a record usually means
 * changing those files as well. Expected and actual text are both read through read_text(), which
 * keeps the comparison exact to the byte.
 */
#pragma once

// Small records shared by the emit tests: one LDO in a five-pad QFN with every
// optional value filled in, and a bare part with as little as a pass can give.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "emit/documents.h"
#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "extract/symbol_pass.h"
#include "normalize/baseline_lookup.h"
#include "support/temp_dir.h"

namespace pinloom::emit_test {

// The default directory suits tests that only build objects in memory; tests that call
// emit_outputs() must pass a directory of their own.
inline ChipContext full_context(const std::filesystem::path& out_dir = "/parts/TPX7021") {
  ChipContext ctx;
  ctx.mpn = "TPX7021";
  ctx.pdf = "/parts/TPX7021/TPX7021.pdf";
  ctx.pdf_sha256 = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
  ctx.started_at = "2024-05-06T07:08:09Z";
  ctx.chip_dir = "/parts/TPX7021";
  ctx.out_dir = out_dir;
  // Spelled differently from the manufacturer in full_symbol(), so output shows which of the two
  // was used.
  ctx.manufacturer = "Arvona Semi";
  ctx.package = "UQFN-5";
  ctx.datasheet_url = "https://example.com/ds/TPX7021.pdf";
  ctx.source_tier = "manufacturer";
  ctx.datasheet_source = "example.com";
  ctx.fetched_at = "2024-05-01T00:00:00Z";
  ctx.pages = 24;
  return ctx;
}

inline ChipContext bare_context(const std::filesystem::path& out_dir = "/parts/X1") {
  ChipContext ctx;
  ctx.mpn = "X1";
  ctx.pdf = "/parts/X1/X1.pdf";
  ctx.pdf_sha256 = "0000000000000000000000000000000000000000000000000000000000000000";
  ctx.started_at = "2024-01-02T03:04:05Z";
  ctx.chip_dir = "/parts/X1";
  ctx.out_dir = out_dir;
  return ctx;
}

// Mixes filled and empty values on purpose of coverage: pin 2 has no description, pin 4 no group
// or caption, and one group no description. Pin 3's note holds a non-ASCII character, so the
// golden comparison also covers text encoding. The variants are one object and one plain string.
inline SymbolPass full_symbol() {
  SymbolPass s;
  s.symbolName = "TPX7021";
  s.manufacturer = "Arvona Semiconductor";
  s.package = "UQFN-5";
  s.description = "Low-noise LDO regulator, 300 mA";
  s.discreteBaseline = DiscreteBaseline{"Regulator_Linear", "LDO_5pin"};
  const std::string caption = "Table 4-1. Pin Functions";
  s.pins = {
      {"1", "VIN", "power_in", "POWER", "Supply input", 3, caption, "high", ""},
      {"2", "GND", "power_in", "POWER", "", 3, caption, "high", ""},
      {"3", "EN", "input", "CONTROL", "Enable, active high", 3, caption, "medium",
       "Internal 1 M\u03a9 pull-down"},
      {"4", "VOUT", "power_out", "", "", 4, "", "low", ""},
  };
  s.groups = {{"POWER", "Supply pins"}, {"CONTROL", ""}};
  // Keys in the model's order; the file must list them sorted.
  s.variants = {
      nlohmann::json::parse(
          R"({"package": "UQFN-5", "orderable": ["TPX7021DRVR", "TPX7021DRVT"], "alpha": null, "Zeta": 1})"),
      "DRV-lite",
  };
  s.review_required = {nlohmann::json::parse(R"({"reason": "pin_type_guess", "pin": "3"})")};
  return s;
}

inline SymbolPass bare_symbol() {
  SymbolPass s;
  s.symbolName = "X1";
  s.pins = {{"1", "A", "passive", "", "", 0, "", "medium", ""}};
  return s;
}

inline FootprintPass qfn_footprint() {
  FootprintPass fp;
  fp.package_name = "UQFN-5";
  fp.package_name_source_page = 21;
  fp.padCount = 5;
  fp.bodyDimensions = {2.0, 2.0, 0.6, 21, "Figure 9-1. DQN0005A Package Outline"};
  // The thermal pad's y is text, so only x can give an exposed pad dimension.
  fp.leadDimensions = nlohmann::json::parse(R"({
    "pitch_x": 0.5, "pad_w": 0.25, "pad_h": 0.65,
    "thermal_pad": {"x": 1.2, "y": "1.2"},
    "source_page": 22, "figure_label": "Figure 9-2. Land Pattern"})");
  // D is the integer 2, which has to come out as a float length. E holds text and there is no E1,
  // so the depth falls back to bodyDimensions. A gives a height of 0.55 in place of the 0.6
  // thickness.
  fp.mechanical = nlohmann::json::parse(R"({
    "jedec_dims": {
      "A": {"value": 0.55, "min": 0.5, "max": 0.6},
      "A1": {"value": 0.035},
      "D": {"value": 2},
      "E": {"value": "2.0"},
      "b": {"value": 0.2}},
    "lead_shape": "no_lead",
    "pin1_indicator": "dot"})");
  // Pad 4 has no description here, and pad 5 has one but no entry in symbolPinMap.
  fp.padDescriptions = nlohmann::json::parse(R"({
    "1": "Supply input", "2": "Ground", "3": "Enable, active high",
    "5": "Exposed pad, tie to GND"})");
  fp.symbolPinMap = nlohmann::json::parse(R"({"1": "VIN", "2": "GND", "3": "EN", "4": "VOUT"})");
  fp.review_required = {nlohmann::json::parse(R"({"reason": "thermal_pad_size_unclear"})")};
  return fp;
}

// A package no family keyword knows: no pads, every 3D value a default.
inline FootprintPass bare_footprint() {
  // leadDimensions is a JSON string, not an object, so no pad size can be read from it. The 0.3
  // side lies under the 0.5 minimum body size.
  FootprintPass fp;
  fp.package_name = "TO-220";
  fp.padCount = 3;
  fp.bodyDimensions = {0.3, 4.5, std::nullopt, 7, ""};
  fp.leadDimensions = "see drawing";
  return fp;
}

inline BaselineLookup matched_lookup() {
  BaselineLookup lookup;
  lookup.input = "UQFN-5";
  // Attempts are in the order tried; the match repeats the last one, which returned 200.
  lookup.attempts = {{"Package_DFN_QFN", "QFN-5_2x2mm_P0.5mm", "404"},
                     {"Package_DFN_QFN", "UQFN-5_2x2mm_P0.5mm", "200"}};
  lookup.matched = BaselineMatch{"Package_DFN_QFN", "UQFN-5_2x2mm_P0.5mm", "padvault-stdlib"};
  return lookup;
}

// Binary mode prevents newline translation. A file that cannot be opened gives an empty string,
// not an error.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The expected file `name` under tests/emit/golden.
inline std::string golden(const std::string& name) {
  const auto path = std::filesystem::path(PINLOOM_TEST_SOURCE_DIR) / "tests/emit/golden" / name;
  // Reports a missing golden file here, since read_text() would return "" for it, which equals the
  // text of a missing output. ASSERT_TRUE cannot be used in a function that returns a value.
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  return read_text(path);
}

// What write_json_file puts on disk for `value`.
inline std::string written_text(const nlohmann::json& value) {
  ScopedTempDir dir("emit");
  const auto path = dir.path() / "out.json";
  auto written = write_json_file(path, value);
  // error() is valid only on a failed result, hence the condition in the message.
  EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().message);
  return read_text(path);
}

}  // namespace pinloom::emit_test
