// Answer recovery on arbitrary bytes: the raw text and, as the runner hands it
// over, its lossy UTF-8 decoding.

#include "extract/recover_json.h"
#include "fuzz_support.h"
#include "platform/json_io.h"
#include "platform/text.h"

using namespace pinloom;

static void check_one(std::string_view answer, bool valid_input) {
  auto value = recover_json(answer);
  if (value) {
    FUZZ_CHECK(value->is_object(), answer);
    // Whatever was recovered can be written out again and read back.
    auto again = parse_json(to_pretty_json(*value));
    FUZZ_CHECK(again.has_value(), answer);
  } else if (valid_input) {
    // The message reaches an ERROR line and the result document.
    check_utf8(value.error().message, "recover_json error");
  }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw = as_text(data, size);
  check_one(raw, is_valid_utf8(raw));
  const std::string decoded = utf8_lossy(raw);
  check_one(decoded, true);
  return 0;
}
