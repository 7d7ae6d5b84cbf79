/*
 * Covers the step that turns a model's free-form answer into JSON. The text from the first opening
 * brace to its matching close is cut out and parsed, and whatever surrounds it is ignored. When
 * there is no brace, a known refusal phrase yields a synthesised object with no pins and one
 * review entry, and other text is an error. The tests take these outcomes in turn, along with the
 * limits on snippet length and nesting.
 */
#include "extract/recover_json.h"

#include <gtest/gtest.h>

namespace pinloom {
namespace {

TEST(RecoverJson, FindsTheFirstObject) {
  const struct { const char* answer; const char* want; } cases[] = {
      {"{\"a\": 1}", R"({"a":1})"},
      {"```json\n{\"a\": 1}\n```", R"({"a":1})"},
      {"  ```json {\"a\": 1}```  ", R"({"a":1})"},
      {"```\n{\"a\": 1}\n```\n", R"({"a":1})"},
      // Another language tag stays after the backticks and is skipped as prose.
      {"```jsonc\n{\"a\": 1}\n```", R"({"a":1})"},
      {"```python\n{\"a\": 1}\n```", R"({"a":1})"},
      // Prose around the object, and a second object after it, are ignored.
      {"Here is the JSON:\n{\"a\": 1}\nHope this helps! {\"b\": 2}", R"({"a":1})"},
      {"Text {\"a\": 1} trailing } brace", R"({"a":1})"},
      // Braces and escaped quotes inside strings do not end the object.
      {R"({"d": "use { or }", "e": "say \"}\" now"})", R"({"d":"use { or }","e":"say \"}\" now"})"},
      {R"({"p": "C:\\dir\\", "q": "}"})", R"({"p":"C:\\dir\\","q":"}"})"},
      // A refusal phrase next to real JSON does not matter.
      {"This is a user guide, but: {\"pins\": []}", R"({"pins":[]})"},
      // Repeated keys keep the last value.
      {R"({"a": 1, "a": 2})", R"({"a":2})"},
      {"{\"n\": \"Ω — ×\"}", "{\"n\":\"Ω — ×\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto value = recover_json(c.answer);
    ASSERT_TRUE(value) << value.error().message;
    // dump() writes compact text with the keys sorted, so the expected strings do not depend on
    // the spacing of the answer.
    EXPECT_EQ(value->dump(), c.want);
  }
}

// Only braces outside strings are counted. For "The set {a, b is used. {"pins": []}" the depth
// goes 1, 2, 1 and never returns to 0, so the braces are unbalanced although a complete object
// follows.
TEST(RecoverJson, ReportsWhatWentWrong) {
  const struct { std::string answer; std::string want; } cases[] = {
      {"{\"pins\": [{\"number\": \"1\"", "unbalanced JSON braces"},
      {"```json\n{\"a\": {\"b\": 1}\n```", "unbalanced JSON braces"},
      // The first brace decides, even when it belongs to prose.
      {"The set {a, b} is used. {\"pins\": []}", "parsing JSON: {a, b}…"},
      {"The set {a, b is used. {\"pins\": []}", "unbalanced JSON braces"},
      {"{\"a\": 1,}", "parsing JSON: {\"a\": 1,}…"},
      {"{\"a\": 1 /* pins */}", "parsing JSON: {\"a\": 1 /* pins */}…"},
      // Outside a string a backslash escapes nothing: the quote opens a string.
      {R"({\"}"} tail)", R"(parsing JSON: {\"}"}…)"},
      {"I could not read the PDF.", "no JSON object in claude response"},
      {"", "no JSON object in claude response"},
      {"[1, 2, 3]", "no JSON object in claude response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto value = recover_json(c.answer);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message, c.want);
  }
}

TEST(RecoverJson, ParseErrorKeepsTheParserMessageAsCause) {
  auto value = recover_json("{\"a\": tru}");
  ASSERT_FALSE(value);
  // The outer message shows the text that failed, and the parser's own message with the position
  // is kept underneath as the cause.
  ASSERT_NE(value.error().cause, nullptr);
  EXPECT_NE(value.error().cause->message.find("line 1"), std::string::npos) << value.error().cause->message;
}

TEST(RecoverJson, SnippetStopsAfter400Characters) {
  // Two-byte characters: the cut counts characters, not bytes.
  std::string slice = "{\"k\": ";
  for (int i = 0; i < 600; ++i) slice += "é";
  slice += "}";
  std::string want = "{\"k\": ";
  // The opening brace, key, colon and space take 6 of the 400 characters, which leaves 394 for the
  // accented letter. A cut at 400 bytes would keep only 197 of them.
  for (int i = 0; i < 394; ++i) want += "é";
  auto value = recover_json(slice);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message, "parsing JSON: " + want + "…");
}

// Both answers are balanced, well-formed JSON, so it is the depth alone that must produce the
// error. A parser that recursed 100000 levels could exhaust the stack.
TEST(RecoverJson, DeepNestingIsAnErrorNotACrash) {
  const int depth = 100000;
  const struct { std::string name; std::string answer; } cases[] = {
      {"arrays", "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + "}"},
      {"objects", [&] {
         std::string s;
         for (int i = 0; i < depth; ++i) s += "{\"a\": ";
         return s + "1" + std::string(depth, '}');
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = recover_json(c.answer);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message.rfind("parsing JSON: {\"a\": ", 0), 0u);
  }
}

// The details are the first ten lines joined by spaces. In the first case the blank fourth line
// leaves two spaces in a row, the carriage return stays, and "10" is the tenth line, so 11 and 12
// are dropped.
TEST(RecoverJson, ProseRefusalBecomesARefusalObject) {
  const struct { std::string answer; std::string details; } cases[] = {
      {"I am unable to proceed.\nThis PDF is the module's user guide,\r\nnot the datasheet.\n\n5\n6\n7\n8\n9\n10\n11\n12",
       "I am unable to proceed. This PDF is the module's user guide,\r not the datasheet.  5 6 7 8 9 10"},
      // Case does not matter for the phrases.
      {"THE PINOUT IS IN A SUPPLEMENT DOCUMENT.", "THE PINOUT IS IN A SUPPLEMENT DOCUMENT."},
      {"Wrong Document\n", "Wrong Document "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto value = recover_json(c.answer);
    ASSERT_TRUE(value) << value.error().message;
    // The extra pair of braces around the entry makes review_required an array holding one object.
    nlohmann::json want = {
        {"pins", nlohmann::json::array()},
        {"review_required", {{{"details", c.details}, {"reason", "module_external_pinout_missing"}}}}};
    EXPECT_EQ(*value, want);
    EXPECT_EQ(value->dump(),
              "{\"pins\":[],\"review_required\":[{\"details\":" + nlohmann::json(c.details).dump() +
                  ",\"reason\":\"module_external_pinout_missing\"}]}");
  }
}

// None of the listed phrases contains another, so no case can pass through a different entry of
// this list.
TEST(RecoverJson, EveryRefusalPhraseCounts) {
  const char* phrases[] = {
      "unable to proceed",     "user guide",         "shield",
      "not the actual",        "not the datasheet",  "wrong document",
      "different chip",        "different variant",  "module datasheet is required",
      "this guide",            "manufacturer datasheet is required",
      "external pinout file",  "supplement document", "pinout files",
      "package-specific pinout", "package-diagram",  "pinout supplement",
      "deferred to the external", "pinout file is referenced",
  };
  for (const char* phrase : phrases) {
    SCOPED_TRACE(phrase);
    auto value = recover_json(std::string("Sorry: ") + phrase + ".");
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ((*value)["review_required"][0]["reason"], "module_external_pinout_missing");
  }
}

}  // namespace
}  // namespace pinloom
