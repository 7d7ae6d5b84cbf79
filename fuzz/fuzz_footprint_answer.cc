// The footprint answer on arbitrary JSON: the validator against a ten-pin
// symbol, the record reader, and the cached record written and read back.

#include "extract/footprint_pass.h"
#include "fuzz_context.h"
#include "fuzz_support.h"
#include "platform/json_io.h"

using namespace pinloom;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  auto answer = parse_json(text);
  if (!answer) return 0;

  static const SymbolPass symbol = fuzz_symbol();
  if (auto message = validate_footprint_answer(*answer, symbol.pins)) {
    check_utf8(*message, "footprint validation message");
  }
  (void)validate_footprint_answer(*answer, {});

  auto pass = read_footprint_pass(*answer);
  if (!pass) {
    check_utf8(pass.error().message, "footprint reader error");
    return 0;
  }
  const std::string cached = footprint_cache_text(*pass);
  check_utf8(cached, "cached footprint");
  auto value = parse_json(cached);
  if (!value) fuzz_fail("cached footprint is not JSON: " + value.error().message, cached);
  auto reread = read_footprint_pass(*value);
  if (!reread) fuzz_fail("cached footprint does not read back: " + reread.error().message, cached);
  FUZZ_CHECK(footprint_cache_text(*reread) == cached, cached);
  return 0;
}
