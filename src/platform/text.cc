#include "platform/text.h"

#include "platform/shared_library.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <limits>
#include <vector>

namespace pinloom {

namespace {

// The ICU entry points the case mapping uses. Package names, part numbers and
// source URLs are nearly always plain ASCII, which is mapped here without
// ICU; the library (and the C++ runtime it needs) is loaded only for the
// first text that is not, instead of at every program start.
struct IcuApi {
  decltype(&u_strFromUTF8) from_utf8;
  decltype(&u_strToUpper) to_upper;
  decltype(&u_strToLower) to_lower;
  decltype(&u_strToUTF8) to_utf8;
};

}  // namespace

// ICU exports its functions with the version appended (u_strToUpper_72); the
// header's own renaming macros give the exact names.
#define PINLOOM_ICU_NAME_TEXT(name) #name
#define PINLOOM_ICU_NAME(name) PINLOOM_ICU_NAME_TEXT(name)

static Result<IcuApi> open_icu() {
  auto library = SharedLibrary::open("libicuuc.so." U_ICU_VERSION_SHORT, "ICU", SymbolScope::local);
  if (!library) return fail(library.error());
  IcuApi api{};
  const bool complete = library->bind(PINLOOM_ICU_NAME(u_strFromUTF8), api.from_utf8) &&
                        library->bind(PINLOOM_ICU_NAME(u_strToUpper), api.to_upper) &&
                        library->bind(PINLOOM_ICU_NAME(u_strToLower), api.to_lower) &&
                        library->bind(PINLOOM_ICU_NAME(u_strToUTF8), api.to_utf8);
  if (!complete) return library->lacks_entry_point();
  return api;
}

// Loaded once; a failure is kept for every later call.
static const Result<IcuApi>& icu_api() {
  static const Result<IcuApi> api = open_icu();
  return api;
}

static constexpr char k_replacement[] = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there
// are not one; on 0, `bad_len` is how many bytes the maximal invalid prefix
// covers (always at least 1), so decoding resumes at the first byte that
// could start something new.
static std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad_len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  bad_len = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) {
      bad_len = k;
      return 0;
    }
    unsigned char d = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (d < l || d > h) {
      bad_len = k;
      return 0;
    }
  }
  return need;
}

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  std::size_t bad_len = 0;
  return sequence_length(bytes, i, bad_len);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 1;
    std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) {
      out += k_replacement;
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 1;
    std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

enum class CaseMap { upper, lower };

// In the root locale an ASCII letter maps to its ASCII partner and nothing
// else in ASCII changes, exactly as ICU's full mapping does it.
static std::string map_ascii_case(std::string_view text, CaseMap mode) {
  std::string out(text);
  const char from = mode == CaseMap::upper ? 'a' : 'A';
  for (char& c : out) {
    if (c >= from && c <= from + 25) c = static_cast<char>(c ^ 0x20);
  }
  return out;
}

static bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

static std::string map_case(std::string_view text, CaseMap mode) {
  if (text.empty()) return {};
  if (is_ascii(text)) return map_ascii_case(text, mode);
  std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  if (valid.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4)) return valid;
  const Result<IcuApi>& icu = icu_api();
  if (!icu) return valid;  // ICU is a hard package dependency; only a broken install gets here
  UErrorCode status = U_ZERO_ERROR;
  int32_t u16_len = 0;
  icu->from_utf8(nullptr, 0, &u16_len, valid.data(), static_cast<int32_t>(valid.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return valid;
  std::vector<UChar> src(static_cast<std::size_t>(u16_len) + 1);
  status = U_ZERO_ERROR;
  icu->from_utf8(src.data(), u16_len + 1, nullptr, valid.data(), static_cast<int32_t>(valid.size()), &status);
  if (U_FAILURE(status)) return valid;

  // Full case mapping may grow the text ("ß" becomes "SS"); ask for the size first.
  auto convert = [&](UChar* dest, int32_t cap, UErrorCode* err) {
    return mode == CaseMap::upper ? icu->to_upper(dest, cap, src.data(), u16_len, "", err)
                                  : icu->to_lower(dest, cap, src.data(), u16_len, "", err);
  };
  status = U_ZERO_ERROR;
  int32_t mapped_len = convert(nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return valid;
  std::vector<UChar> mapped(static_cast<std::size_t>(mapped_len) + 1);
  status = U_ZERO_ERROR;
  convert(mapped.data(), mapped_len + 1, &status);
  if (U_FAILURE(status)) return valid;

  int32_t out_len = 0;
  status = U_ZERO_ERROR;
  icu->to_utf8(nullptr, 0, &out_len, mapped.data(), mapped_len, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return valid;
  std::string out(static_cast<std::size_t>(out_len), '\0');
  status = U_ZERO_ERROR;
  icu->to_utf8(out.data(), out_len, nullptr, mapped.data(), mapped_len, &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return valid;
  return out;
}

std::string to_upper(std::string_view text) { return map_case(text, CaseMap::upper); }

std::string to_lower(std::string_view text) { return map_case(text, CaseMap::lower); }

std::string_view trim(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

Result<std::string> path_to_utf8(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (!is_valid_utf8(native)) return fail("path contains invalid UTF-8 characters");
  return native;
}

std::string path_display(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  auto value = parse_u64(text);
  if (!value || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::string elapsed_text(long long seconds) {
  const long long rest = seconds % 60;
  return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace pinloom
