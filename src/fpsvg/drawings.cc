#include "fpsvg/drawings.h"

#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "normalize/baseline_lookup.h"
#include "platform/fs.h"
#include "platform/http.h"

#include <chrono>

namespace pinloom {

// Anything shorter is an error page or an empty reply, not a drawing.
static constexpr std::size_t k_min_library_svg_bytes = 100;

DrawingPaths write_footprint_drawings(const ChipContext& ctx, const FootprintPass& fp,
                                      const std::optional<BaselineMatch>& match,
                                      const std::string& base_url) {
  DrawingPaths paths;

  const std::filesystem::path own = ctx.output_file("-footprint.pinloom.svg");
  if (pinloom::write_file(own, render_footprint_svg(ctx.mpn, fp))) {
    paths.pinloom = own;
    // The authoritative drawing is always the datasheet-derived one; a failed
    // copy only costs the extra name.
    (void)pinloom::copy_file(own, ctx.output_file("-footprint.authoritative.svg"));
  }

  if (match) {
    // KiCad's rendering is for comparison only, so every failure just leaves
    // it out.
    const std::string url = base_url + "/fp/export/svg/" + match->library + "/" + match->footprint;
    auto response = http_get(url, std::chrono::seconds(10), HttpBody::read);
    if (response && response->status == 200 && response->body.size() >= k_min_library_svg_bytes) {
      const std::filesystem::path library = ctx.output_file("-footprint.pcbnew.svg");
      if (pinloom::write_file(library, response->body)) paths.pcbnew = library;
    }
  }
  return paths;
}

}  // namespace pinloom
