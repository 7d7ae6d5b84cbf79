#include "emit/documents.h"

#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "extract/symbol_pass.h"
#include "normalize/baseline_lookup.h"

namespace pinloom {

Result<void> emit_outputs(const ChipContext& ctx, const SymbolPass& symbol,
                          const std::optional<FootprintPass>& fp,
                          const std::optional<BaselineLookup>& lookup, const std::string& model) {
  if (auto written = write_json_file(ctx.symbol_json_path(), build_symbol_object(ctx, symbol));
      !written) {
    return fail(written.error());
  }
  if (fp) {
    auto written =
        write_json_file(ctx.footprint_json_path(), build_footprint_object(ctx, symbol, *fp, lookup));
    if (!written) return fail(written.error());
  }
  // The provenance file marks a finished extraction, so it is written last and
  // only once its whole object could be built.
  auto provenance = build_provenance_object(ctx, symbol, fp, lookup, model);
  if (!provenance) return fail(provenance.error());
  return write_json_file(ctx.provenance_json_path(), *provenance);
}

}  // namespace pinloom
