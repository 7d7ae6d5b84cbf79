#include "extract/recover_json.h"

#include "platform/json_io.h"
#include "platform/text.h"

#include <array>
#include <optional>
#include <string>

namespace pinloom {

static constexpr std::array<std::string_view, 19> k_refusal_phrases = {
    "unable to proceed",
    "user guide",
    "shield",
    "not the actual",
    "not the datasheet",
    "wrong document",
    "different chip",
    "different variant",
    "module datasheet is required",
    "this guide",
    "manufacturer datasheet is required",
    "external pinout file",
    "supplement document",
    "pinout files",
    "package-specific pinout",
    "package-diagram",
    "pinout supplement",
    "deferred to the external",
    "pinout file is referenced",
};

// Snippets in error messages stop after this many characters.
static constexpr std::size_t k_snippet_chars = 400;

// Strip white space and the Markdown fence the model sometimes puts around
// its answer.
static std::string_view narrow(std::string_view text) {
  text = trim(text);
  if (text.starts_with("```json")) text.remove_prefix(7);
  if (text.starts_with("```")) text.remove_prefix(3);
  if (text.ends_with("```")) text.remove_suffix(3);
  return trim(text);
}

// The length of the balanced object at the start of `text` (which begins with
// "{"), or nothing when the text ends first. Works on bytes: the structural
// characters never occur inside a multi-byte UTF-8 sequence.
static std::optional<std::size_t> balanced_object_length(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '\\') {
      // Outside a string a backslash is just prose.
      if (in_string) escaped = true;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (!in_string && c == '{') {
      ++depth;
    } else if (!in_string && c == '}') {
      --depth;
      if (depth == 0) return i + 1;
    }
  }
  return std::nullopt;
}

// The first `count` Unicode scalar values of UTF-8 `text`.
static std::string first_chars(std::string_view text, std::size_t count) {
  std::string valid = utf8_lossy(text);
  std::size_t seen = 0;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    bool starts_char = (static_cast<unsigned char>(valid[i]) & 0xC0) != 0x80;
    if (starts_char && seen++ == count) return valid.substr(0, i);
  }
  return valid;
}

// The answer's first ten lines joined by one space, as the refusal details.
static std::string first_lines(std::string_view answer) {
  std::string joined;
  std::size_t start = 0;
  for (int piece = 0; piece < 10; ++piece) {
    std::size_t end = answer.find('\n', start);
    if (piece > 0) joined += ' ';
    joined.append(answer.substr(start, end == std::string_view::npos ? answer.npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return utf8_lossy(joined);
}

// True when the lower-cased `answer` contains one of the phrases the model
// uses when the PDF is the wrong document.
static bool reads_like_refusal(std::string_view answer) {
  std::string lowered = to_lower(answer);
  for (std::string_view phrase : k_refusal_phrases) {
    if (lowered.find(phrase) != std::string::npos) return true;
  }
  return false;
}

Result<nlohmann::json> recover_json(std::string_view answer) {
  std::string_view text = narrow(answer);
  std::size_t open = text.find('{');
  if (open == std::string_view::npos) {
    if (!reads_like_refusal(answer)) return fail("no JSON object in claude response");
    // A prose refusal is handled like one the model wrote as JSON.
    nlohmann::json entry = {{"details", first_lines(answer)},
                            {"reason", "module_external_pinout_missing"}};
    return nlohmann::json{{"pins", nlohmann::json::array()},
                          {"review_required", nlohmann::json::array({entry})}};
  }

  std::string_view rest = text.substr(open);
  auto length = balanced_object_length(rest);
  if (!length) return fail("unbalanced JSON braces");
  std::string_view slice = rest.substr(0, *length);
  auto value = parse_json(slice);
  if (!value) {
    return fail(value.error(), "parsing JSON: " + first_chars(slice, k_snippet_chars) + "\u2026");
  }
  return value;
}

}  // namespace pinloom
