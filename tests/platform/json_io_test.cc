/*
 * Checks how JSON is written, parsed and turned into typed fields, comparing output and error
 * wording exactly. Values go out through a pretty and a compact printer that share one float
 * format, and come in through a lenient parser or a strict one that also refuses repeated keys.
 * Field readers then work on the parsed objects and give a value or an error; `take` and
 * `read_records` chain them so that the first failure is reported. The file reader tested last
 * runs its size and encoding checks ahead of a parser passed to it.
 */
#include "platform/json_io.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace pinloom {

TEST(ToPrettyJson, WritesTheFixedOutputForm) {
  nlohmann::json v = nlohmann::json::object();
  v["b"] = 3.0;
  v["a"] = nlohmann::json::array();
  v["c"] = nlohmann::json::object();
  v["d"] = "Ω µ — ×";
  v["e"] = 1.0 / 16;
  // JSON has no spelling for infinity, so it must come out as null.
  v["f"] = std::numeric_limits<double>::infinity();
  v["g"] = 12;
  EXPECT_EQ(to_pretty_json(v),
            "{\n  \"a\": [],\n  \"b\": 3.0,\n  \"c\": {},\n  \"d\": \"Ω µ — ×\",\n  \"e\": 0.0625,\n"
            "  \"f\": null,\n  \"g\": 12\n}");
}

// Finite rows are checked twice: the text must match, and parsing that text must give the same
// double back.
TEST(FormatJsonFloat, ShortestDigitsThatReadBack) {
  const struct {
    double value;
    const char* want;
  } cases[] = {
      // Ordinary values print as they always have.
      {3.0, "3.0"},
      {-2.0, "-2.0"},
      {0.5, "0.5"},
      {0.063, "0.063"},
      {1.27, "1.27"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {0.0001, "0.0001"},
      {100000000000000.0, "100000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      // Digits the library's printer made longer than needed.
      {39.75075739709931, "39.75075739709931"},
      {31.0329999999999, "31.0329999999999"},
      {-4.523000000000025, "-4.523000000000025"},
      // The exponent form carries no "+" and no padding zero.
      {1e16, "1e16"},
      {1e15, "1e15"},
      {1.5e300, "1.5e300"},
      {0.00001, "1e-5"},
      {-2.5e-7, "-2.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    const std::string text = format_json_float(c.value);
    EXPECT_EQ(text, c.want);
    // NaN and the infinities print as null, which holds no number to read back.
    if (std::isfinite(c.value)) {
      auto back = parse_json(text);
      ASSERT_TRUE(back);
      // The ".0" or the exponent is what keeps the type: "3" would parse as an integer, while
      // "3.0" and "1e16" parse as floats.
      EXPECT_TRUE(back->is_number_float());
      // This comparison treats -0.0 and 0.0 as equal, so only the text check above catches a lost
      // minus sign.
      EXPECT_EQ(back->get<double>(), c.value);
    }
  }
  // Every writer prints floats this way.
  nlohmann::json doc = {{"a", 39.75075739709931}, {"b", {1e16}}};
  // The braces around 1e16 build a one-element array, so the float format is also checked inside a
  // nested container.
  EXPECT_EQ(to_compact_json(doc), R"({"a":39.75075739709931,"b":[1e16]})");
  EXPECT_EQ(to_pretty_json(doc), "{\n  \"a\": 39.75075739709931,\n  \"b\": [\n    1e16\n  ]\n}");
  // ordered_json is a separate type from json, so its printing is checked for the same float form.
  nlohmann::ordered_json ordered;
  ordered["z"] = 39.75075739709931;
  EXPECT_EQ(to_pretty_json(ordered), "{\n  \"z\": 39.75075739709931\n}");
}

// ordered_json prints "z" before "a" because it keeps insertion order. Plain json sorts instead:
// "pins" comes out ahead of "reason" although it is given second.
TEST(ToPrettyJson, OrderedKeepsDeclaredOrderAndCompactHasNoSpaces) {
  nlohmann::ordered_json o;
  o["z"] = 1;
  o["a"] = 0.1;
  EXPECT_EQ(to_pretty_json(o), "{\n  \"z\": 1,\n  \"a\": 0.1\n}");
  nlohmann::json c = {{"reason", "x"}, {"pins", {"A4", "A5"}}};
  EXPECT_EQ(to_compact_json(c), "{\"pins\":[\"A4\",\"A5\"],\"reason\":\"x\"}");
}

TEST(ToPrettyJson, InvalidUtf8InAStringDoesNotThrow) {
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  // The byte 0xFF cannot occur in UTF-8; it must become U+FFFD, the bytes EF BF BD, where the
  // library's default dump would throw.
  nlohmann::json v = std::string("a\xff" "b");
  EXPECT_EQ(to_pretty_json(v), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(ParseJson, LastRepeatedKeyWinsUnlessStrict) {
  auto lenient = parse_json(R"({"a": 1, "a": 2})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ((*lenient)["a"], 2);
  // The path "x" asks for the check inside that object. The "a" within "b" belongs to a different
  // object; the repeat is the second "a" directly in "x".
  auto strict = parse_json_strict(R"({"x": {"a": 1, "b": {"a": 3}, "a": 2}})", {"x"});
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message, "duplicate field `a`");
  // The same key in sibling objects is not a repeat.
  EXPECT_TRUE(parse_json_strict(R"([{"a": 1}, {"a": 2}])"));
}

// The top-level object is checked without being listed, as the first row shows. "hints[]" covers
// the objects that are elements of the `hints` array, and "outputs" covers that one object.
// Neither path reaches deeper, and both start at the root, so `outputs` under `nested` is left
// alone.
TEST(ParseJson, StrictRejectsRepeatsOnlyInTheRecordsMembers) {
  const struct {
    const char* text;
    const char* repeated;  // nullptr: accepted
  } cases[] = {
      {R"({"a": 1, "a": 2})", "a"},
      {R"({"hints": [{"k": 1}, {"k": 2, "k": 3}]})", "k"},
      {R"({"outputs": {"p": 1, "p": 2}})", "p"},
      // Free-form values: inside a review item, nested in a record, in an
      // array of arrays, or under a key that only looks like a record path.
      {R"({"review": [{"notes": "a", "notes": "b"}]})", nullptr},
      {R"({"hints": [{"k": 1, "x": {"y": 1, "y": 2}}]})", nullptr},
      {R"({"hints": [[{"k": 1, "k": 2}]]})", nullptr},
      {R"({"nested": {"outputs": {"p": 1, "p": 2}}})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_json_strict(c.text, {"hints[]", "outputs"});
    // A null `repeated` means the text must parse; otherwise the error must name exactly that key.
    if (c.repeated == nullptr) {
      ASSERT_TRUE(parsed) << parsed.error().message;
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().message, std::string("duplicate field `") + c.repeated + "`");
    }
  }
  // Inside a free-form value the last one wins, as the lenient reader does.
  auto review = parse_json_strict(R"({"review": [{"notes": "a", "notes": "b"}]})");
  ASSERT_TRUE(review);
  EXPECT_EQ((*review)["review"][0]["notes"], "b");
}

// Both parsers must refuse the same texts, including an empty input, a trailing comma and a
// comment. Whitespace around a complete value is still accepted.
TEST(ParseJson, RejectsTrailingGarbageAndBadSyntax) {
  const char* bad[] = {"{} x", "{\"a\": 1,}", "", "{\"a\": 1 // c\n}", "[1, 2"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_json(text));
    EXPECT_FALSE(parse_json_strict(text));
  }
  EXPECT_TRUE(parse_json("  {}  \n"));
}

// Code that recursed once per level could run out of stack at 100000 levels, so the parser has to
// stop with an error. 100 levels must still parse, which puts the limit somewhere between the two.
TEST(ParseJson, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto r = parse_json(deep);
  ASSERT_FALSE(r);
  // Only the word "nested" is matched, so the rest of the message may change freely.
  EXPECT_NE(r.error().message.find("nested"), std::string::npos);
  std::string ok(100, '[');
  ok += std::string(100, ']');
  EXPECT_TRUE(parse_json(ok));
}

// The `_or` readers use their default only when the key is absent. The `optional` readers also
// accept null, as an empty optional. A value of the wrong type is an error in both families.
TEST(RecordReaders, ReportMissingFieldsAndTypes) {
  // 4294967296 is 2^32, one more than a 32-bit unsigned integer can hold, so "big" must fail for
  // u32 and i32 alike.
  auto obj = *parse_json(R"({"s": "x", "n": null, "u": 7, "neg": -1, "f": 3.0, "big": 4294967296, "b": true})");
  EXPECT_EQ(read_string(obj, "missing").error().message, "missing field `missing`");
  EXPECT_EQ(*read_string(obj, "s"), "x");
  EXPECT_FALSE(read_string(obj, "n"));
  EXPECT_EQ(*read_string_or(obj, "missing", "dflt"), "dflt");
  EXPECT_FALSE(read_string_or(obj, "n", "dflt"));  // null is not "missing"
  // The arrow goes through the result to the optional: the read succeeded and found null. The next
  // line tests the result itself, which failed because 7 is not a string.
  EXPECT_FALSE(read_optional_string(obj, "n")->has_value());
  EXPECT_FALSE(read_optional_string(obj, "u"));
  EXPECT_EQ(*read_u32(obj, "u"), 7u);
  EXPECT_FALSE(read_u32(obj, "neg"));
  EXPECT_FALSE(read_u32(obj, "f"));  // 3.0 is a float, not an integer
  EXPECT_FALSE(read_u32(obj, "big"));
  EXPECT_EQ(*read_u32_or(obj, "missing", 0), 0u);
  // An integer is accepted where a double is wanted, though the reverse is refused for "f" above.
  EXPECT_EQ(*read_f64(obj, "u"), 7.0);
  EXPECT_FALSE(read_optional_f64(obj, "n")->has_value());
  EXPECT_TRUE(*read_bool_or(obj, "b", false));
  // There is no dereference here: the read itself must fail, since null does not select the
  // default. With a dereference, a default of false would look like a pass.
  EXPECT_FALSE(read_bool_or(obj, "n", false));
  EXPECT_EQ(*read_i32(obj, "neg"), -1);
  EXPECT_FALSE(read_i32(obj, "big"));
}

// The integer check needs both the type and the bound: 2.0 is large enough but is a float, and "3"
// is a string.
TEST(JsonHelpers, IntegerAndMemberLookups) {
  EXPECT_TRUE(is_json_integer_at_least(nlohmann::json(3), 1));
  EXPECT_FALSE(is_json_integer_at_least(nlohmann::json(0), 1));
  EXPECT_FALSE(is_json_integer_at_least(nlohmann::json(2.0), 1));
  EXPECT_FALSE(is_json_integer_at_least(nlohmann::json(-5), 1));
  EXPECT_FALSE(is_json_integer_at_least(nlohmann::json("3"), 1));
  auto obj = *parse_json(R"({"n": 2, "s": "t", "x": null})");
  EXPECT_EQ(number_member(obj, "n"), 2.0);
  EXPECT_FALSE(number_member(obj, "s"));
  // Looking up a member of something that is not an object finds nothing instead of throwing.
  EXPECT_FALSE(number_member(nlohmann::json::array(), "n"));
  EXPECT_EQ(string_member(obj, "s"), "t");
  // A null member counts as no string, just like a missing one.
  EXPECT_FALSE(string_member(obj, "x"));
}

// A reader's outcome in words: the error text, or "ok".
template <typename T>
static std::string outcome(const Result<T>& r) {
  // The value is dropped, so readers with different result types can share one table of expected
  // strings. Tests that care about the value have to check it separately.
  return r ? "ok" : r.error().message;
}

TEST(RecordReaders, ContainerMembersMissingWrongTypeOrPresent) {
  const auto obj = *parse_json(R"({"a": [1, "x"], "o": {"k": 1}, "s": ["p", "q"], "n": null, "t": "text"})");
  using Read = std::function<std::string(const char*)>;
  // The readers return different result types; wrapping each one with `outcome` gives them the one
  // signature the table needs.
  const Read array = [&](const char* key) { return outcome(read_array(obj, key)); };
  const Read array_or_empty = [&](const char* key) { return outcome(read_array_or_empty(obj, key)); };
  const Read object_or_empty = [&](const char* key) { return outcome(read_object_or_empty(obj, key)); };
  const Read strings = [&](const char* key) { return outcome(read_string_array(obj, key)); };
  const struct {
    const char* reader;
    // This is a reference to one of the named functions above, so they must outlive the table.
    const Read& read;
    const char* key;
    const char* want;
  } cases[] = {
      {"array", array, "a", "ok"},
      {"array", array, "missing", "missing field `missing`"},
      {"array", array, "n", "invalid type for `n`: expected an array, found null"},
      {"array", array, "o", "invalid type for `o`: expected an array, found an object"},
      {"array_or_empty", array_or_empty, "missing", "ok"},
      {"array_or_empty", array_or_empty, "n", "invalid type for `n`: expected an array, found null"},
      {"object_or_empty", object_or_empty, "o", "ok"},
      {"object_or_empty", object_or_empty, "missing", "ok"},
      {"object_or_empty", object_or_empty, "a", "invalid type for `a`: expected an object, found an array"},
      {"string_array", strings, "s", "ok"},
      {"string_array", strings, "missing", "missing field `missing`"},
      {"string_array", strings, "t", "invalid type for `t`: expected an array, found a string"},
      // An element of the wrong type is reported under the member's name.
      {"string_array", strings, "a", "invalid type for `a`: expected a string, found an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.key);
    EXPECT_EQ(c.read(c.key), c.want);
  }
  EXPECT_EQ(read_array_or_empty(obj, "missing")->size(), 0u);
  // The type is asked for because a null value also has size 0 and would pass a size check.
  EXPECT_TRUE(read_object_or_empty(obj, "missing")->is_object());
  EXPECT_EQ(*read_string_array(obj, "s"), (std::vector<std::string>{"p", "q"}));
}

// A pointer tells a member that is present but null, which is non-null here, from one that is
// missing. An array or string that merely contains "k" has no such member.
TEST(FindMember, PresentMissingOrNotAnObject) {
  const auto obj = *parse_json(R"({"k": null})");
  ASSERT_NE(find_member(obj, "k"), nullptr);
  EXPECT_TRUE(find_member(obj, "k")->is_null());
  EXPECT_EQ(find_member(obj, "other"), nullptr);
  EXPECT_EQ(find_member(nlohmann::json::array({"k"}), "k"), nullptr);
  EXPECT_EQ(find_member(nlohmann::json("k"), "k"), nullptr);
}

struct Named {
  std::string name;
  std::uint32_t page = 0;
};

// Checks the type first, so that a value such as 7 is reported as not being a `Named` rather than
// as lacking a field. Both fields are then read into one shared `error`, and the partly filled
// record is returned only if that stayed empty.
static Result<Named> read_named(const nlohmann::json& value) {
  if (auto ok = expect_object(value, "Named"); !ok) return fail(ok.error());
  Named named;
  std::optional<Error> error;
  take(read_string(value, "name"), named.name, error);
  take(read_u32_or(value, "page", 0), named.page, error);
  if (error) return fail(std::move(*error));
  return named;
}

// The three calls share one `error`. The first succeeds and stores the default 4, the second fails
// on `name`, and the third also fails but must neither replace that error nor touch `page`.
TEST(Take, KeepsTheFirstFailureAndStoresOnlySuccesses) {
  std::string name = "before";
  std::uint32_t page = 9;
  std::optional<Error> error;
  const auto obj = *parse_json(R"({"name": 1, "page": "x"})");
  take(read_u32_or(obj, "missing", 4), page, error);
  take(read_string(obj, "name"), name, error);
  take(read_u32(obj, "page"), page, error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "invalid type for `name`: expected a string, found an integer");
  EXPECT_EQ(name, "before");  // a failed read leaves the field alone
  EXPECT_EQ(page, 4u);
}

// In the fifth row the second element lacks its name and the third is not an object; only the
// second is reported, so reading order decides. An empty list is a success, a missing one is not.
TEST(ReadRecords, ReadsEveryElementOrReportsTheFirstBadOne) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {R"({"list": [{"name": "a"}, {"name": "b", "page": 3}]})", "ok"},
      {R"({"list": []})", "ok"},
      {R"({})", "missing field `list`"},
      {R"({"list": {}})", "invalid type for `list`: expected an array, found an object"},
      {R"({"list": [{"name": "a"}, {"page": 1}, 7]})", "missing field `name`"},
      {R"({"list": [7]})", "invalid type for Named: expected an object, found an integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome(read_records(*parse_json(c.text), "list", read_named)), c.want);
  }
  // `outcome` threw the records away, so the first row is read again to check their contents and
  // order.
  auto two = read_records(*parse_json(cases[0].text), "list", read_named);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].name, "b");
  EXPECT_EQ((*two)[1].page, 3u);
}

class ReadUtf8File : public ::testing::Test {
 protected:
  std::filesystem::path write(const char* name, const std::string& bytes) {
    const auto path = m_root / name;
    EXPECT_TRUE(write_file(path, bytes));
    return path;
  }
  // Members are initialised in declaration order, and `m_root` is taken from this directory, so it
  // has to stay below.
  ScopedTempDir m_scratch{"json-io"};
  const std::filesystem::path m_root = m_scratch.path();
};

TEST_F(ReadUtf8File, ReadsChecksAndParsesWithEachStepsWording) {
  // The bytes C3 A9 are one two-byte UTF-8 character. In the next file E9 stands alone before a
  // quote, where UTF-8 requires continuation bytes, so that file must be refused before parsing.
  const auto good = write("good.json", "{\"k\": \"\xc3\xa9\"}");
  const auto latin1 = write("latin1.json", "{\"k\": \"\xe9\"}");
  const auto broken = write("broken.json", "{\"k\": ");
  // 102 bytes of valid JSON: with the limit of 64 only its size can make it fail.
  const auto large = write("large.json", "[" + std::string(100, ' ') + "]");
  const auto absent = m_root / "absent.json";
  // The first wording covers opening, size and encoding failures; the second covers errors from
  // the parser.
  const FileSteps steps{"reading it", "parsing it"};
  const struct {
    const char* name;
    std::filesystem::path path;
    std::size_t limit;
    const char* outer;  // with `steps`
    const char* inner;  // the message underneath, also what no wording passes through
  } cases[] = {
      {"valid", good, k_max_input_bytes, "ok", "ok"},
      {"invalid UTF-8", latin1, k_max_input_bytes, "reading it", "file is not valid UTF-8"},
      {"over the limit", large, 64, "reading it", "file is larger than the"},
      {"missing", absent, k_max_input_bytes, "reading it", "No such file or directory"},
      {"parse error", broken, k_max_input_bytes, "parsing it", "parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file is read with and without step wording. With it, the error carries the wording
    // and keeps the underlying error as its cause; without it, the underlying error comes back
    // directly and has no cause.
    auto worded = read_utf8_file(c.path, parse_json, steps, c.limit);
    auto plain = read_utf8_file(c.path, parse_json, {}, c.limit);
    EXPECT_EQ(outcome(worded), c.outer);
    if (std::string(c.inner) == "ok") {
      ASSERT_TRUE(plain);
      EXPECT_EQ((*plain)["k"], "\xc3\xa9");
      continue;
    }
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().cause, nullptr);
    EXPECT_NE(plain.error().message.find(c.inner), std::string::npos) << plain.error().message;
    ASSERT_FALSE(worded);
    ASSERT_NE(worded.error().cause, nullptr);
    EXPECT_EQ(worded.error().cause->message, plain.error().message);
  }
  EXPECT_EQ(outcome(read_utf8_file(latin1)), "file is not valid UTF-8");
  // With no parser given, the text comes back unchanged, even though it is not complete JSON.
  EXPECT_EQ(*read_utf8_file(broken), "{\"k\": ");
}

}  // namespace pinloom
