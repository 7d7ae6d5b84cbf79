// The result-document reader on arbitrary bytes. A document it accepts must
// survive a write and a second read unchanged.

#include "emit/result_doc.h"
#include "fuzz_support.h"

using namespace pinloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = as_text(data, size);
  auto doc = parse_result(text);
  if (!doc) return 0;
  auto written = result_text(*doc);
  FUZZ_CHECK(written.has_value(), text);
  check_utf8(*written, "result document");
  auto reread = parse_result(*written);
  if (!reread) fuzz_fail("written result document does not read back: " + reread.error().message, *written);
  auto rewritten = result_text(*reread);
  FUZZ_CHECK(rewritten.has_value() && *rewritten == *written, *written);
  return 0;
}
