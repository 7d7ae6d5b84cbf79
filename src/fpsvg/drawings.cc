#include "fpsvg/drawings.h"

#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "platform/fs.h"

namespace pinloom {

DrawingPaths write_footprint_drawings(const ChipContext& ctx, const FootprintPass& fp,
                                      const LibraryDrawingFetch& library_drawing) {
  DrawingPaths paths;

  const std::filesystem::path own = ctx.output_file("-footprint.pinloom.svg");
  if (pinloom::write_file(own, render_footprint_svg(ctx.mpn, fp))) {
    paths.pinloom = own;
    // The authoritative drawing is always the datasheet-derived one; a failed
    // copy only costs the extra name.
    (void)pinloom::copy_file(own, ctx.output_file("-footprint.authoritative.svg"));
  }

  if (library_drawing) {
    // KiCad's rendering is for comparison only, so every failure just leaves
    // it out.
    if (auto svg = library_drawing()) {
      const std::filesystem::path library = ctx.output_file("-footprint.pcbnew.svg");
      if (pinloom::write_file(library, *svg)) paths.pcbnew = library;
    }
  }
  return paths;
}

}  // namespace pinloom
