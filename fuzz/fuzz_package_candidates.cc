// Package normalisation on arbitrary strings: the candidate list, the pin
// count after a keyword and the body-size token.

#include <fuzzer/FuzzedDataProvider.h>

#include <set>

#include "fuzz_support.h"
#include "normalize/baseline_lookup.h"

using namespace pinloom;

// Candidates become URL path segments unescaped, so only these may occur.
static bool is_path_safe(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// "{run}x{run}mm" with runs of digits and at most one dot each.
static bool is_size_token(std::string_view token) {
  if (token.size() < 5 || token.substr(token.size() - 2) != "mm") return false;
  token.remove_suffix(2);
  auto x = token.find('x');
  if (x == std::string_view::npos) return false;
  for (std::string_view run : {token.substr(0, x), token.substr(x + 1)}) {
    if (run.empty() || run.find_first_not_of("0123456789.") != std::string_view::npos) return false;
    if (run.find('.') != run.rfind('.')) return false;
  }
  return true;
}

// The digits after the first `keyword` and any "-" or " ", read independently.
static std::optional<std::uint32_t> expected_pin_count(std::string_view query, std::string_view keyword) {
  auto at = query.find(keyword);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = query.substr(at + keyword.size());
  while (!rest.empty() && (rest.front() == '-' || rest.front() == ' ')) rest.remove_prefix(1);
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const bool with_hint = provider.ConsumeBool();
  const std::string keyword = provider.ConsumeRandomLengthString(16);
  const std::string hint = provider.ConsumeRandomLengthString(256);
  const std::string package = provider.ConsumeRemainingBytesAsString();
  const std::optional<std::string> maybe_hint = with_hint ? std::optional<std::string>(hint) : std::nullopt;

  const auto candidates = package_candidates(package, maybe_hint);
  FUZZ_CHECK(candidates.size() <= 21, package);
  std::set<std::string> seen;
  for (const auto& c : candidates) {
    FUZZ_CHECK(is_path_safe(c.library) && is_path_safe(c.footprint), c.library + ":" + c.footprint);
    FUZZ_CHECK(seen.insert(c.library + ":" + c.footprint).second, package);
  }

  if (auto token = body_size_token(package)) FUZZ_CHECK(is_size_token(*token), *token);
  FUZZ_CHECK(pin_count_after(package, keyword) == expected_pin_count(package, keyword), package + " / " + keyword);
  return 0;
}
