#include "cli/commands.h"

#include <nlohmann/json.hpp>

#include "cli/console.h"
#include "cli/svg_rebuild.h"
#include "emit/result_doc.h"
#include "extract/cache.h"
#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "fpsvg/drawings.h"
#include "normalize/baseline_lookup.h"
#include "normalize/library_service.h"
#include "platform/fs.h"
#include "platform/json_io.h"
#include "platform/text.h"

namespace pinloom {

// `outputs` with the declared keys first, in their order, then any others.
static nlohmann::ordered_json in_declared_order(const nlohmann::ordered_json& outputs) {
  nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
  for (std::string_view key : k_output_keys) {
    auto it = outputs.find(key);
    if (it != outputs.end()) ordered[std::string(key)] = *it;
  }
  for (auto it = outputs.begin(); it != outputs.end(); ++it) {
    if (!ordered.contains(it.key())) ordered[it.key()] = it.value();
  }
  return ordered;
}

// Record the new drawings in an existing result document, keeping its key
// order (the declared one, as `extract` wrote it). Best effort: any problem
// leaves the file as it was.
static Result<void> update_result_outputs(const std::filesystem::path& path,
                                          const DrawingPaths& drawings) {
  if (!path_exists(path)) return {};
  auto doc = read_utf8_file(path, parse_json_ordered, {});
  if (!doc) return fail(doc.error());
  if (!doc->is_object()) return {};
  auto outputs = doc->find("outputs");
  if (outputs == doc->end() || !outputs->is_object()) return {};

  auto own = path_to_utf8(*drawings.pinloom);
  if (!own) return fail(own.error());
  (*outputs)["footprint_svg_pinloom"] = *own;
  (*outputs)["footprint_svg"] = *own;
  if (drawings.pcbnew) {
    auto library = path_to_utf8(*drawings.pcbnew);
    if (!library) return fail(library.error());
    (*outputs)["footprint_svg_pcbnew"] = *library;
  }
  (*outputs)["footprint_svg_source"] = std::string(k_footprint_svg_source);
  *outputs = in_declared_order(*outputs);
  return write_file(path, to_pretty_json(*doc) + "\n", Durability::synced);
}

int run_svg(const std::filesystem::path& chip_dir, const std::string& base_url, std::chrono::seconds lock_wait) {
  auto canonical = canonicalize(chip_dir);
  if (!canonical) {
    print_error(canonical.error().message);
    return 1;
  }
  const std::string name = canonical->filename().native();
  const std::string base = is_valid_utf8(name) ? name : "";

  ChipContext ctx;
  ctx.mpn = base;
  ctx.chip_dir = *canonical;
  ctx.out_dir = *canonical;
  ctx.pdf = *canonical / (base + ".pdf");
  // An extraction running meanwhile would have its fresh result document
  // overwritten with the outputs we read before it finished.
  if (auto made = ensure_cache_dir(ctx); !made) {
    print_error(made.error().message);
    return 1;
  }
  auto lock = lock_out_dir(ctx, lock_wait);
  if (!lock) {
    print_error(lock.error().message);
    return 1;
  }
  sweep_interrupted_writes(ctx);

  const auto footprint_path = *canonical / (base + "-footprint.extracted.json");
  auto text = read_utf8_file(footprint_path);
  if (!text) {
    print_error("reading " + path_display(footprint_path) + " \u2014 run `pinloom extract` first: " +
                text.error().message);
    return 1;
  }
  auto doc = parse_json(*text);
  if (!doc) {
    print_error(doc.error().message);
    return 1;
  }
  const SvgInputs inputs = rebuild_svg_inputs(std::move(*doc));

  const DrawingPaths drawings = write_footprint_drawings(ctx, inputs.footprint, library_drawing_fetch(base_url, inputs.match));

  if (drawings.pinloom) {
    // The drawings are on disk either way; the document only points at them.
    (void)update_result_outputs(result_path(ctx), drawings);
    print_ok("wrote " + path_display(*drawings.pinloom) + " (pinloom-datasheet-derived)");
  }
  if (drawings.pcbnew) print_ok("wrote " + path_display(*drawings.pcbnew) + " (pcbnew-stdlib)");
  if (!drawings.pinloom) {
    print_error("SVG generation failed");
    return 1;
  }
  return 0;
}

}  // namespace pinloom
