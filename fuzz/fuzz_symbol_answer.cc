// The symbol answer on arbitrary JSON: the validator, the refusal test, the
// record reader, the symbol file, and the cached record written and read back.

#include "emit/documents.h"
#include "extract/chip_context.h"
#include "extract/symbol_pass.h"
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
  (void)parse_cached_symbol(text);

  auto answer = parse_json(text);
  if (!answer) return 0;
  if (auto message = validate_symbol_answer(*answer)) check_utf8(*message, "symbol validation message");
  if (auto entries = refusal_entries(*answer)) FUZZ_CHECK(!entries->empty(), text);

  auto pass = read_symbol_pass(*answer);
  if (!pass) return 0;

  // The cache holds exactly what the footprint-only run gets back.
  const std::string cached = symbol_cache_text(*pass);
  check_utf8(cached, "cached symbol");
  auto reread = parse_cached_symbol(cached);
  if (!reread) fuzz_fail("cached symbol does not read back: " + reread.error().message, cached);
  FUZZ_CHECK(symbol_cache_text(*reread) == cached, cached);

  static const ChipContext ctx = fuzz_context();
  const nlohmann::json symbol = build_symbol_object(ctx, *pass);
  check_finite_numbers(symbol, "symbol file");
  const std::string file = to_pretty_json(symbol);
  check_utf8(file, "symbol file");
  FUZZ_CHECK(parse_json(file).has_value(), file);
  return 0;
}
