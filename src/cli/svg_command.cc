#include "cli/commands.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "cli/console.h"
#include "emit/result_doc.h"
#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "fpsvg/drawings.h"
#include "normalize/baseline_lookup.h"
#include "platform/fs.h"
#include "platform/json_io.h"
#include "platform/text.h"

namespace pinloom {

static std::optional<double> number_at(const nlohmann::json& doc, const char* object, const char* key) {
  auto it = doc.find(object);
  if (it == doc.end()) return std::nullopt;
  return number_member(*it, key);
}

// A pad count that is not a whole number in the u32 range reads as unknown (0).
static std::uint32_t pad_count_of(const nlohmann::json& doc) {
  auto it = doc.find("padCount");
  if (it == doc.end() || !is_json_integer_at_least(*it, 0)) return 0;
  const std::uint64_t count = it->is_number_unsigned()
                                  ? it->get<std::uint64_t>()
                                  : static_cast<std::uint64_t>(it->get<std::int64_t>());
  if (count > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(count);
}

static nlohmann::json object_or_empty(const nlohmann::json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_object()) return nlohmann::json::object();
  return *it;
}

// The footprint record as far as the drawing needs it; source pages and
// figure labels are not in the footprint file.
static FootprintPass footprint_from_file(const nlohmann::json& doc) {
  FootprintPass fp;
  fp.package_name = string_member(doc, "package").value_or("UNKNOWN");
  fp.bodyDimensions.x = number_at(doc, "bodyDimensions", "x").value_or(2.0);
  fp.bodyDimensions.y = number_at(doc, "bodyDimensions", "y").value_or(2.0);
  fp.bodyDimensions.thickness_max = number_at(doc, "bodyDimensions", "thickness_max");
  fp.padCount = pad_count_of(doc);
  if (auto it = doc.find("leadDimensions"); it != doc.end()) fp.leadDimensions = *it;
  if (auto it = doc.find("mechanical"); it != doc.end() && !it->is_null()) fp.mechanical = *it;
  fp.padDescriptions = object_or_empty(doc, "padDescriptions");
  fp.symbolPinMap = object_or_empty(doc, "symbolPinMap");
  return fp;
}

static std::optional<BaselineMatch> baseline_from_file(const nlohmann::json& doc) {
  auto it = doc.find("kicad_baseline");
  if (it == doc.end()) return std::nullopt;
  auto library = string_member(*it, "library");
  auto name = string_member(*it, "name");
  if (!library || !name) return std::nullopt;
  return BaselineMatch{std::move(*library), std::move(*name), "padvault-stdlib"};
}

// Record the new drawings in an existing result document. Best effort: any
// problem leaves the file as it was.
static Result<void> update_result_outputs(const std::filesystem::path& path,
                                          const DrawingPaths& drawings) {
  if (!path_exists(path)) return {};
  auto text = read_file(path);
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail("file is not valid UTF-8");
  auto doc = parse_json(*text);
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
  (*outputs)["footprint_svg_source"] = "pinloom-datasheet-derived";
  return write_file(path, to_pretty_json(*doc) + "\n");
}

int run_svg(const std::filesystem::path& chip_dir, const std::string& base_url) {
  auto canonical = canonicalize(chip_dir);
  if (!canonical) {
    print_error(canonical.error().message);
    return 1;
  }
  const std::string name = canonical->filename().native();
  const std::string base = is_valid_utf8(name) ? name : "";

  const auto footprint_path = *canonical / (base + "-footprint.extracted.json");
  auto text = read_file(footprint_path);
  if (text && !is_valid_utf8(*text)) text = fail("file is not valid UTF-8");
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
  const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& fields = doc->is_object() ? *doc : empty;

  ChipContext ctx;
  ctx.mpn = base;
  ctx.chip_dir = *canonical;
  ctx.out_dir = *canonical;
  ctx.pdf = *canonical / (base + ".pdf");

  const DrawingPaths drawings =
      write_footprint_drawings(ctx, footprint_from_file(fields), baseline_from_file(fields), base_url);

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
