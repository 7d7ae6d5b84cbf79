#include "emit/documents.h"

#include <string>

#include <gtest/gtest.h>

#include "emit/emit_test_records.h"

namespace pinloom {
namespace {

using namespace emit_test;
using nlohmann::json;

TEST(BuildProvenanceObject, FullRunMatchesGolden) {
  auto o = build_provenance_object(full_context(), full_symbol(), qfn_footprint(), matched_lookup(),
                                   "opus");
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(written_text(*o), golden("provenance_full.json"));
}

TEST(BuildProvenanceObject, SymbolOnlyRunMatchesGolden) {
  auto o = build_provenance_object(bare_context(), bare_symbol(), std::nullopt, std::nullopt, "sonnet");
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(written_text(*o), golden("provenance_symbol_only.json"));
}

TEST(BuildProvenanceObject, LeadEntriesShareThePageOfTheLeadTable) {
  const struct {
    const char* lead;
    json page;
    std::string figure_label;
  } cases[] = {
      {R"({"pad_h": 1, "pad_w": 2, "pitch_x": 3, "source_page": 12, "figure_label": "Fig 7"})", 12, "Fig 7"},
      {R"({"pad_h": 1, "pad_w": 2, "pitch_x": 3})", 0, ""},
      {R"({"pad_h": 1, "pad_w": 2, "pitch_x": 3, "source_page": "12", "figure_label": 7})", 0, ""},
      {R"({"pad_h": 1, "pad_w": 2, "pitch_x": 3, "source_page": 12.0})", 0, ""},
      {R"({"pad_h": 1, "pad_w": 2, "pitch_x": 3, "source_page": -12})", 0, ""},
      {R"({"pad_h": 1, "pad_w": 2, "pitch_x": 3, "source_page": 0})", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lead);
    FootprintPass fp = bare_footprint();
    fp.leadDimensions = json::parse(c.lead);
    auto o = build_provenance_object(bare_context(), bare_symbol(), fp, std::nullopt, "m");
    ASSERT_TRUE(o.has_value());
    const json& entries = o->at("footprint").at("dimension_provenance");
    ASSERT_EQ(entries.size(), 5u);  // x, y, then the three lead members
    const char* fields[] = {"leadDimensions.pad_h", "leadDimensions.pad_w", "leadDimensions.pitch_x"};
    for (int i = 0; i < 3; ++i) {
      const json& entry = entries.at(2 + i);
      EXPECT_EQ(entry.at("field"), fields[i]);
      EXPECT_EQ(entry.at("value"), i + 1);
      EXPECT_EQ(entry.at("page"), c.page);
      EXPECT_EQ(entry.at("figure_label"), c.figure_label);
    }
  }
}

TEST(BuildProvenanceObject, LeadDimensionsThatAreNotAnObjectGiveNoLeadEntries) {
  FootprintPass fp = bare_footprint();  // leadDimensions is a string
  auto o = build_provenance_object(bare_context(), bare_symbol(), fp, std::nullopt, "m");
  ASSERT_TRUE(o.has_value());
  const json& entries = o->at("footprint").at("dimension_provenance");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at(0).at("field"), "bodyDimensions.x");
  EXPECT_EQ(entries.at(0).at("page"), 7);
  EXPECT_EQ(entries.at(1).at("field"), "bodyDimensions.y");
}

TEST(BuildProvenanceObject, UnreachableServiceRecordsAttemptsWithoutMatch) {
  BaselineLookup lookup;
  lookup.input = "UQFN-5";
  lookup.attempts = {{"Package_DFN_QFN", "UQFN-5_2x2mm_P0.5mm", "err:couldn't connect to server"}};
  auto o = build_provenance_object(full_context(), full_symbol(), qfn_footprint(), lookup, "m");
  ASSERT_TRUE(o.has_value());
  const json& fp = o->at("footprint");
  EXPECT_TRUE(fp.at("kicad_baseline").is_null());
  EXPECT_EQ(fp.at("kicad_baseline_search_attempts"),
            json::parse(R"([{"library": "Package_DFN_QFN", "name": "UQFN-5_2x2mm_P0.5mm",
                              "result": "err:couldn't connect to server"}])"));
  EXPECT_EQ(o->at("tooling").at("padvault_used"), true);
  EXPECT_EQ(o->at("tooling").at("padvault_baseline_match"), false);
}

TEST(BuildProvenanceObject, FootprintWithoutLookupHasNoAttempts) {
  ChipContext ctx = full_context();
  ctx.package.reset();
  auto o = build_provenance_object(ctx, full_symbol(), qfn_footprint(), std::nullopt, "m");
  ASSERT_TRUE(o.has_value());
  const json& fp = o->at("footprint");
  EXPECT_EQ(fp.at("kicad_baseline_search_attempts"), json::array());
  EXPECT_TRUE(fp.at("kicad_baseline").is_null());
  EXPECT_EQ(fp.at("package_name_provenance").at("info_json_used"), false);
  EXPECT_TRUE(fp.at("package_name_provenance").at("info_json_value").is_null());
  EXPECT_EQ(o->at("tooling").at("padvault_used"), false);
}

TEST(BuildProvenanceObject, DatasheetPathMustBeUtf8) {
  ChipContext ctx = full_context();
  ctx.pdf = "/parts/TPX7021/TPX\xff.pdf";
  auto o = build_provenance_object(ctx, full_symbol(), qfn_footprint(), matched_lookup(), "m");
  ASSERT_FALSE(o.has_value());
  EXPECT_EQ(o.error().message, "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace pinloom
