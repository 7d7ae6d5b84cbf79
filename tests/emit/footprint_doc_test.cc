/*
 * Calls build_footprint_object() directly, without emit_outputs(), and checks the resulting JSON.
 * Two tests compare the full text with golden files; the rest start from a shared record, change
 * one aspect and look at the keys it affects. The last test feeds unexpected JSON types to both
 * the footprint and the provenance builder.
 */
#include "emit/documents.h"

#include <string>

#include <gtest/gtest.h>

#include "emit/emit_test_records.h"

namespace pinloom {
namespace {

using namespace emit_test;
using nlohmann::json;

// Uses the same golden file as the emit_outputs() test, so both routes must give identical bytes.
TEST(BuildFootprintObject, QfnWithLibraryMatchMatchesGolden) {
  EXPECT_EQ(written_text(build_footprint_object(full_context(), full_symbol(), qfn_footprint(),
                                                matched_lookup())),
            golden("footprint_qfn.json"));
}

// This lookup ran and found nothing: it has an attempt but `matched` stays unset. That is a
// different input from std::nullopt, which the next test covers.
TEST(BuildFootprintObject, UnknownPackageWithoutMatchMatchesGolden) {
  BaselineLookup no_match;
  no_match.input = "TO-220";
  no_match.attempts = {{"Package_TO_SOT_THT", "TO-220-3_Vertical", "404"}};
  EXPECT_EQ(written_text(build_footprint_object(bare_context(), bare_symbol(), bare_footprint(),
                                                no_match)),
            golden("footprint_bare.json"));
}

TEST(BuildFootprintObject, WithoutLookupTheBaselineKeysAreLeftOut) {
  const json o = build_footprint_object(full_context(), full_symbol(), qfn_footprint(), std::nullopt);
  EXPECT_FALSE(o.contains("kicad_baseline"));
  EXPECT_FALSE(o.contains("package_outline_source"));
  EXPECT_TRUE(o.contains("pads"));
}

TEST(BuildFootprintObject, MechanicalHeldAsNullIsLeftOut) {
  FootprintPass fp = bare_footprint();
  fp.mechanical = json(nullptr);
  EXPECT_FALSE(build_footprint_object(bare_context(), bare_symbol(), fp, std::nullopt)
                   .contains("mechanical"));
  // Only null is dropped. An empty array is kept as it is, so neither emptiness nor a wrong type
  // removes the key.
  fp.mechanical = json::array();
  EXPECT_EQ(build_footprint_object(bare_context(), bare_symbol(), fp, std::nullopt).at("mechanical"),
            json::array());
}

TEST(BuildFootprintObject, PadDescriptionKeysAreInByteOrder) {
  FootprintPass fp = bare_footprint();
  for (int i = 1; i <= 12; ++i) fp.padDescriptions[std::to_string(i)] = "pad";
  const std::string text = written_text(build_footprint_object(bare_context(), bare_symbol(), fp, std::nullopt));
  // Keys compare as text, so "10" comes before "2" because '1' sorts before '2'.
  const std::string order[] = {"\"1\"", "\"10\"", "\"11\"", "\"12\"", "\"2\"", "\"3\"", "\"9\""};
  std::size_t at = 0;
  for (const std::string& key : order) {
    SCOPED_TRACE(key);
    // Each search starts at the previous hit, so a key that appears too early is not found. The ":
    // \"pad\"" suffix keeps the same digits elsewhere in the file from matching.
    const std::size_t next = text.find(key + ": \"pad\"", at);
    ASSERT_NE(next, std::string::npos);
    at = next;
  }
}

// A model can put any JSON value in its free-form sections; none of them may
// make the builders throw.
TEST(BuildFootprintObject, OddFreeFormValuesNeverThrow) {
  // Each text goes into three sections in turn. The first rows have the wrong type outright; the
  // last two are objects with the right keys but unusable values, which get past a plain is-object
  // check.
  const char* values[] = {"null", "true", "-1", "1e308", "\"x\"", "[]", "[null, {\"a\": []}]",
                          "{\"pad_w\": \"wide\", \"thermal_pad\": [1], \"source_page\": -4}",
                          "{\"jedec_dims\": {\"D\": [], \"E1\": null}, \"lead_shape\": 7}"};
  for (const char* text : values) {
    SCOPED_TRACE(text);
    FootprintPass fp = qfn_footprint();
    fp.leadDimensions = json::parse(text);
    fp.mechanical = json::parse(text);
    fp.symbolPinMap = json::parse(R"({"1": 17, "2": null, "3": {"n": "EN"}})");
    fp.padDescriptions = json::parse(R"({"1": ["a"], "5": 3.5})");
    fp.review_required = {json::parse(text)};
    // Writing is inside the block because serialising can throw too. Commas in this macro argument
    // must stay within parentheses, or the preprocessor splits it.
    EXPECT_NO_THROW({
      const json o = build_footprint_object(full_context(), full_symbol(), fp, matched_lookup());
      (void)written_text(o);
      auto provenance = build_provenance_object(full_context(), full_symbol(), fp, matched_lookup(), "m");
      ASSERT_TRUE(provenance.has_value());
      (void)written_text(*provenance);
    });
  }
}

}  // namespace
}  // namespace pinloom
