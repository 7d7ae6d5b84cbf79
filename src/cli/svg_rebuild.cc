#include "cli/svg_rebuild.h"

#include <cstdint>
#include <limits>

#include "platform/json_io.h"

namespace pinloom {

static std::optional<double> number_at(const nlohmann::json& doc, const char* object, const char* key) {
  const nlohmann::json* section = find_member(doc, object);
  if (!section) return std::nullopt;
  return number_member(*section, key);
}

// A pad count that is not a whole number in the u32 range reads as unknown (0).
static std::uint32_t pad_count_of(const nlohmann::json& doc) {
  const nlohmann::json* member = find_member(doc, "padCount");
  if (!member || !is_json_integer_at_least(*member, 0)) return 0;
  const std::uint64_t count = member->is_number_unsigned()
                                  ? member->get<std::uint64_t>()
                                  : static_cast<std::uint64_t>(member->get<std::int64_t>());
  if (count > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(count);
}

// The members are moved out of `doc`, not copied: a ball grid's pad map
// holds thousands of entries.
static nlohmann::json object_or_empty(nlohmann::json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_object()) return nlohmann::json::object();
  return std::move(*it);
}

// The footprint record as far as the drawing needs it; source pages and
// figure labels are not in the footprint file. Takes the members it keeps
// out of `doc`.
static FootprintPass footprint_from_file(nlohmann::json& doc) {
  FootprintPass fp;
  fp.package_name = string_member(doc, "package").value_or("UNKNOWN");
  fp.bodyDimensions.x = number_at(doc, "bodyDimensions", "x").value_or(2.0);
  fp.bodyDimensions.y = number_at(doc, "bodyDimensions", "y").value_or(2.0);
  fp.bodyDimensions.thickness_max = number_at(doc, "bodyDimensions", "thickness_max");
  fp.padCount = pad_count_of(doc);
  if (auto it = doc.find("leadDimensions"); it != doc.end()) fp.leadDimensions = std::move(*it);
  if (auto it = doc.find("mechanical"); it != doc.end() && !it->is_null()) fp.mechanical = std::move(*it);
  fp.padDescriptions = object_or_empty(doc, "padDescriptions");
  fp.symbolPinMap = object_or_empty(doc, "symbolPinMap");
  return fp;
}

static std::optional<BaselineMatch> baseline_from_file(const nlohmann::json& doc) {
  const nlohmann::json* baseline = find_member(doc, "kicad_baseline");
  if (!baseline) return std::nullopt;
  auto library = string_member(*baseline, "library");
  auto name = string_member(*baseline, "name");
  if (!library || !name) return std::nullopt;
  return BaselineMatch{std::move(*library), std::move(*name), "padvault-stdlib"};
}

SvgInputs rebuild_svg_inputs(nlohmann::json doc) {
  if (!doc.is_object()) doc = nlohmann::json::object();
  std::optional<BaselineMatch> match = baseline_from_file(doc);
  return SvgInputs{footprint_from_file(doc), std::move(match)};
}

}  // namespace pinloom
