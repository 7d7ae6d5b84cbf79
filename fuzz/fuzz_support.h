#pragma once

// Checks shared by the fuzz targets. A failed check prints what broke and
// aborts, which libFuzzer reports as a crash with the input that caused it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pinloom {

// Print `what` and `detail` to standard error and abort.
[[noreturn]] void fuzz_fail(std::string_view what, std::string_view detail = {});

// The fuzzer's bytes as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Abort unless `svg` is a well-formed XML document whose root is <svg> and
// whose geometry attributes are all finite numbers.
void check_svg(std::string_view svg);

// Abort if any number inside `value` is NaN or infinite.
void check_finite_numbers(const nlohmann::json& value, std::string_view where);

// Abort unless `text` is well-formed UTF-8.
void check_utf8(std::string_view text, std::string_view where);

// Drop progress and WARN lines, so a run is not slowed by printing.
void quiet_console();

}  // namespace pinloom

#define FUZZ_CHECK(condition, detail)                             \
  do {                                                            \
    if (!(condition)) ::pinloom::fuzz_fail(#condition, (detail)); \
  } while (0)
