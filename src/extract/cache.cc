#include "extract/cache.h"

#include "extract/chip_context.h"
#include "platform/fs.h"

namespace pinloom {

std::filesystem::path cache_dir(const ChipContext& ctx) { return ctx.out_dir / ".pinloom-cache"; }

Result<void> ensure_cache_dir(const ChipContext& ctx) {
  if (auto made = create_dirs(cache_dir(ctx)); !made) return fail(made.error(), "creating cache dir");
  return {};
}

Result<void> write_pdf_digest(const ChipContext& ctx) {
  if (auto written = write_file(cache_dir(ctx) / "pdf-sha256.txt", ctx.pdf_sha256); !written)
    return fail(written.error(), "writing pdf-sha256.txt");
  return {};
}

bool extraction_is_cached(const ChipContext& ctx) {
  return path_exists(ctx.symbol_json_path()) && path_exists(ctx.footprint_json_path()) &&
         path_exists(ctx.provenance_json_path());
}

}  // namespace pinloom
