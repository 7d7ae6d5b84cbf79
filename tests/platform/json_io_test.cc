#include "platform/json_io.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace pinloom {

TEST(ToPrettyJson, WritesTheFixedOutputForm) {
  nlohmann::json v = nlohmann::json::object();
  v["b"] = 3.0;
  v["a"] = nlohmann::json::array();
  v["c"] = nlohmann::json::object();
  v["d"] = "Ω µ — ×";
  v["e"] = 1.0 / 16;
  v["f"] = std::numeric_limits<double>::infinity();
  v["g"] = 12;
  EXPECT_EQ(to_pretty_json(v),
            "{\n  \"a\": [],\n  \"b\": 3.0,\n  \"c\": {},\n  \"d\": \"Ω µ — ×\",\n  \"e\": 0.0625,\n"
            "  \"f\": null,\n  \"g\": 12\n}");
}

TEST(ToPrettyJson, OrderedKeepsDeclaredOrderAndCompactHasNoSpaces) {
  nlohmann::ordered_json o;
  o["z"] = 1;
  o["a"] = 0.1;
  EXPECT_EQ(to_pretty_json(o), "{\n  \"z\": 1,\n  \"a\": 0.1\n}");
  nlohmann::json c = {{"reason", "x"}, {"pins", {"A4", "A5"}}};
  EXPECT_EQ(to_compact_json(c), "{\"pins\":[\"A4\",\"A5\"],\"reason\":\"x\"}");
}

TEST(ToPrettyJson, InvalidUtf8InAStringDoesNotThrow) {
  nlohmann::json v = std::string("a\xff" "b");
  EXPECT_EQ(to_pretty_json(v), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(ParseJson, LastRepeatedKeyWinsUnlessStrict) {
  auto lenient = parse_json(R"({"a": 1, "a": 2})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ((*lenient)["a"], 2);
  auto strict = parse_json_strict(R"({"x": {"a": 1, "b": {"a": 3}, "a": 2}})");
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message, "duplicate field `a`");
  // The same key in sibling objects is not a repeat.
  EXPECT_TRUE(parse_json_strict(R"([{"a": 1}, {"a": 2}])"));
}

TEST(ParseJson, RejectsTrailingGarbageAndBadSyntax) {
  const char* bad[] = {"{} x", "{\"a\": 1,}", "", "{\"a\": 1 // c\n}", "[1, 2"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_json(text));
    EXPECT_FALSE(parse_json_strict(text));
  }
  EXPECT_TRUE(parse_json("  {}  \n"));
}

TEST(ParseJson, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto r = parse_json(deep);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("nested"), std::string::npos);
  std::string ok(100, '[');
  ok += std::string(100, ']');
  EXPECT_TRUE(parse_json(ok));
}

TEST(RecordReaders, ReportMissingFieldsAndTypes) {
  auto obj = *parse_json(R"({"s": "x", "n": null, "u": 7, "neg": -1, "f": 3.0, "big": 4294967296, "b": true})");
  EXPECT_EQ(read_string(obj, "missing").error().message, "missing field `missing`");
  EXPECT_EQ(*read_string(obj, "s"), "x");
  EXPECT_FALSE(read_string(obj, "n"));
  EXPECT_EQ(*read_string_or(obj, "missing", "dflt"), "dflt");
  EXPECT_FALSE(read_string_or(obj, "n", "dflt"));  // null is not "missing"
  EXPECT_FALSE(read_optional_string(obj, "n")->has_value());
  EXPECT_FALSE(read_optional_string(obj, "u"));
  EXPECT_EQ(*read_u32(obj, "u"), 7u);
  EXPECT_FALSE(read_u32(obj, "neg"));
  EXPECT_FALSE(read_u32(obj, "f"));  // 3.0 is a float, not an integer
  EXPECT_FALSE(read_u32(obj, "big"));
  EXPECT_EQ(*read_u32_or(obj, "missing", 0), 0u);
  EXPECT_EQ(*read_f64(obj, "u"), 7.0);
  EXPECT_FALSE(read_optional_f64(obj, "n")->has_value());
  EXPECT_TRUE(*read_bool_or(obj, "b", false));
  EXPECT_FALSE(read_bool_or(obj, "n", false));
  EXPECT_EQ(*read_i32(obj, "neg"), -1);
  EXPECT_FALSE(read_i32(obj, "big"));
}

TEST(JsonHelpers, IntegerAndMemberLookups) {
  EXPECT_TRUE(is_json_integer_at_least(nlohmann::json(3), 1));
  EXPECT_FALSE(is_json_integer_at_least(nlohmann::json(0), 1));
  EXPECT_FALSE(is_json_integer_at_least(nlohmann::json(2.0), 1));
  EXPECT_FALSE(is_json_integer_at_least(nlohmann::json(-5), 1));
  EXPECT_FALSE(is_json_integer_at_least(nlohmann::json("3"), 1));
  auto obj = *parse_json(R"({"n": 2, "s": "t", "x": null})");
  EXPECT_EQ(number_member(obj, "n"), 2.0);
  EXPECT_FALSE(number_member(obj, "s"));
  EXPECT_FALSE(number_member(nlohmann::json::array(), "n"));
  EXPECT_EQ(string_member(obj, "s"), "t");
  EXPECT_FALSE(string_member(obj, "x"));
}

}  // namespace pinloom
