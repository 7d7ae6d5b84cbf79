// strip_ansi on arbitrary bytes: what it leaves must hold no CSI sequence, so
// no escape reaches a file or pipe, and stripping twice changes nothing.

#include "cli/console.h"
#include "fuzz_support.h"

using namespace pinloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  const std::string out = strip_ansi(text);
  FUZZ_CHECK(out.size() <= text.size(), text);
  FUZZ_CHECK(out.find("\x1b[") == std::string::npos, text);
  FUZZ_CHECK(strip_ansi(out) == out, text);
  // Only whole characters are removed: what is left is a subsequence.
  std::size_t at = 0;
  for (char c : out) {
    at = text.find(c, at);
    FUZZ_CHECK(at != std::string_view::npos, text);
    ++at;
  }
  return 0;
}
