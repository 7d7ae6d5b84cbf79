#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "platform/fs.h"

namespace pinloom {

// Deepest nesting any reader accepts; far beyond any real answer or file, and
// shallow enough that the recursive writers cannot exhaust the stack.
inline constexpr int k_max_json_depth = 256;

// Serialise `value` with two-space indentation, ": " separators, non-ASCII
// text as UTF-8 and floats in shortest round-trip form ("3.0"); no trailing
// newline. Invalid UTF-8 inside strings is replaced by U+FFFD.
std::string to_pretty_json(const nlohmann::json& value);
std::string to_pretty_json(const nlohmann::ordered_json& value);

// Serialise `value` on one line without spaces ({"a":1}).
std::string to_compact_json(const nlohmann::json& value);
std::string to_compact_json(const nlohmann::ordered_json& value);

// `value` as the writers above print a float: the shortest digits that read
// back exactly, always with a decimal point or an exponent ("3.0", "0.0625",
// "39.75075739709931", "1e16", "2.5e-7"); "null" when it is not finite.
std::string format_json_float(double value);

// Parse `text` as one JSON document. A repeated object key keeps its last
// value. Trailing non-whitespace is an error.
Result<nlohmann::json> parse_json(std::string_view text);

// Parse `text` as one JSON document holding a record of ours, rejecting a
// repeated key of the record's own members with "duplicate field `key`": in
// the top-level object and in the objects at `record_paths`, written as
// member names from the top joined by "." with "[]" for every element of an
// array ("outputs", "hints[]", "pins[]"). Everywhere else, inside free-form
// values, a repeated key keeps its last value, as parse_json does. Trailing
// non-whitespace is an error.
Result<nlohmann::json> parse_json_strict(std::string_view text,
                                         std::initializer_list<std::string_view> record_paths = {});

// Parse `text` as parse_json does, keeping every object's keys in the order
// the text has them.
Result<nlohmann::ordered_json> parse_json_ordered(std::string_view text);

// The JSON type of `value` in words ("a string", "null", "a float", ...).
std::string json_type_text(const nlohmann::json& value);

// The member `key` of `obj`, or null when `obj` is not an object or lacks it.
const nlohmann::json* find_member(const nlohmann::json& obj, std::string_view key);

// Record readers over a parsed object `obj`. A missing required member fails
// with "missing field `key`"; a value of the wrong type fails with
// "invalid type for `key`: expected X, found Y". Null is accepted only by the
// optional readers, where it reads as absent.
Result<void> expect_object(const nlohmann::json& value, std::string_view what);
Failure missing_field(std::string_view key);  // "missing field `key`"
Failure invalid_type(std::string_view key, std::string_view expected, const nlohmann::json& found);
Result<std::string> read_string(const nlohmann::json& obj, std::string_view key);
Result<std::string> read_string_or(const nlohmann::json& obj, std::string_view key, std::string fallback);
Result<std::optional<std::string>> read_optional_string(const nlohmann::json& obj, std::string_view key);
Result<std::uint32_t> read_u32(const nlohmann::json& obj, std::string_view key);
Result<std::uint32_t> read_u32_or(const nlohmann::json& obj, std::string_view key, std::uint32_t fallback);
Result<std::int32_t> read_i32(const nlohmann::json& obj, std::string_view key);
Result<double> read_f64(const nlohmann::json& obj, std::string_view key);
Result<std::optional<double>> read_optional_f64(const nlohmann::json& obj, std::string_view key);
Result<bool> read_bool_or(const nlohmann::json& obj, std::string_view key, bool fallback);

// The elements of the required array member `key`.
Result<std::vector<nlohmann::json>> read_array(const nlohmann::json& obj, std::string_view key);

// The elements of the array member `key`, or none when it is missing. A null
// is a type error like any other non-array.
Result<std::vector<nlohmann::json>> read_array_or_empty(const nlohmann::json& obj, std::string_view key);

// The strings of the required array member `key`; an element that is not a
// string fails with "invalid type for `key`: expected a string, found Y".
Result<std::vector<std::string>> read_string_array(const nlohmann::json& obj, std::string_view key);

// The object member `key`, or an empty object when it is missing.
Result<nlohmann::json> read_object_or_empty(const nlohmann::json& obj, std::string_view key);

// The required array member `key`, each element read by `read_element`
// (which returns a Result); the first failing element's error is returned.
template <typename ReadElement>
auto read_records(const nlohmann::json& obj, std::string_view key, const ReadElement& read_element)
    -> Result<std::vector<typename std::invoke_result_t<const ReadElement&, const nlohmann::json&>::value_type>> {
  using Element = typename std::invoke_result_t<const ReadElement&, const nlohmann::json&>::value_type;
  const nlohmann::json* list = find_member(obj, key);
  if (!list) return missing_field(key);
  if (!list->is_array()) return invalid_type(key, "an array", *list);
  std::vector<Element> records;
  records.reserve(list->size());
  for (const nlohmann::json& element : *list) {
    auto record = read_element(element);
    if (!record) return fail(record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

// Store a successful `read` in `field`; keep the first failure in
// `first_error` and ignore everything after it. Lets a record reader list its
// members in declared order and check once at the end:
//   take(read_string(obj, "name"), pin.name, error);
//   take(read_u32_or(obj, "source_page", 0), pin.source_page, error);
//   if (error) return fail(std::move(*error));
template <typename T, typename U>
void take(Result<T>&& read, U& field, std::optional<Error>& first_error) {
  if (first_error) return;
  if (!read) {
    first_error = std::move(read).error();
    return;
  }
  field = std::move(*read);
}

// The text of the file at `path`: at most `limit` bytes (as read_file) and
// valid UTF-8, else "file is not valid UTF-8". A read failure passes through.
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::size_t limit = k_max_input_bytes);

// What a record file's reader says it was doing when a step fails: a failure
// to read the file (or invalid UTF-8) is wrapped in `reading`, a failure of
// the parse in `parsing`; an empty text passes that failure through as it is.
struct FileSteps {
  std::string reading;
  std::string parsing;
};

// Read the file at `path` with read_utf8_file and hand its text to `parse`
// (a function from std::string_view to a Result), wording failures by `steps`.
template <typename Parse>
auto read_utf8_file(const std::filesystem::path& path, const Parse& parse, const FileSteps& steps,
                    std::size_t limit = k_max_input_bytes) -> std::invoke_result_t<const Parse&, std::string_view> {
  auto text = read_utf8_file(path, limit);
  if (!text) return steps.reading.empty() ? fail(text.error()) : fail(text.error(), steps.reading);
  auto parsed = parse(std::string_view(*text));
  if (!parsed && !steps.parsing.empty()) return fail(parsed.error(), steps.parsing);
  return parsed;
}

// True when `value` is a JSON integer (written without fraction or exponent)
// that is at least `minimum`.
bool is_json_integer_at_least(const nlohmann::json& value, std::int64_t minimum);

// The member `key` of `obj` as a double when `obj` is an object and the member
// is a JSON number (integer or float); nothing otherwise.
std::optional<double> number_member(const nlohmann::json& obj, std::string_view key);

// The member `key` of `obj` as text when `obj` is an object and the member is
// a JSON string; nothing otherwise.
std::optional<std::string> string_member(const nlohmann::json& obj, std::string_view key);

}  // namespace pinloom
