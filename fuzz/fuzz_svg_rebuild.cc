// The `svg` command's rebuild of a footprint record from an arbitrary
// footprint file, and the drawing made from it.

#include "cli/svg_rebuild.h"
#include "fpsvg/drawings.h"
#include "fuzz_support.h"
#include "platform/json_io.h"

using namespace pinloom;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quiet_console();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = parse_json(as_text(data, size));
  if (!doc) return 0;
  const SvgInputs inputs = rebuild_svg_inputs(*doc);
  FUZZ_CHECK(inputs.footprint.padDescriptions.is_object(), doc->dump());
  FUZZ_CHECK(inputs.footprint.symbolPinMap.is_object(), doc->dump());
  if (inputs.match) FUZZ_CHECK(inputs.match->source == "padvault-stdlib", doc->dump());
  // The part number of the command is the directory's name, which may be
  // anything a file name can hold.
  check_svg(render_footprint_svg("chip & <dir>", inputs.footprint));
  return 0;
}
