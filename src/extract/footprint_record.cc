// Reading and writing the FootprintPass record: from a model answer, and to
// the cached "claude-footprint-response.json".
#include "extract/footprint_pass.h"

#include "extract/cache.h"
#include "extract/chip_context.h"
#include "platform/fs.h"
#include "platform/json_io.h"
#include "platform/text.h"

namespace pinloom {

static Result<BodyDims> read_body_dims(const nlohmann::json& obj) {
  const nlohmann::json* member = find_member(obj, "bodyDimensions");
  if (!member) return missing_field("bodyDimensions");
  const nlohmann::json& value = *member;
  if (auto ok = expect_object(value, "BodyDims"); !ok) return fail(ok.error());
  BodyDims dims;
  std::optional<Error> error;
  take(read_f64(value, "x"), dims.x, error);
  take(read_f64(value, "y"), dims.y, error);
  take(read_optional_f64(value, "thickness_max"), dims.thickness_max, error);
  take(read_u32_or(value, "source_page", 0), dims.source_page, error);
  take(read_string_or(value, "figure_label", ""), dims.figure_label, error);
  if (error) return fail(std::move(*error));
  return dims;
}

// Any value, null included, but the member must be there.
static Result<nlohmann::json> read_any(const nlohmann::json& obj, std::string_view key) {
  const nlohmann::json* member = find_member(obj, key);
  if (!member) return missing_field(key);
  return *member;
}

// A missing or null `mechanical` is no mechanical data.
static std::optional<nlohmann::json> read_mechanical(const nlohmann::json& obj) {
  const nlohmann::json* member = find_member(obj, "mechanical");
  if (!member || member->is_null()) return std::nullopt;
  return *member;
}

Result<FootprintPass> read_footprint_pass(const nlohmann::json& value) {
  if (auto ok = expect_object(value, "FootprintPass"); !ok) return fail(ok.error());
  FootprintPass pass;
  std::optional<Error> error;
  take(read_string(value, "package_name"), pass.package_name, error);
  take(read_bool_or(value, "is_standard_jedec", false), pass.is_standard_jedec, error);
  take(read_u32_or(value, "package_name_source_page", 0), pass.package_name_source_page, error);
  take(read_u32(value, "padCount"), pass.padCount, error);
  take(read_body_dims(value), pass.bodyDimensions, error);
  take(read_any(value, "leadDimensions"), pass.leadDimensions, error);
  pass.mechanical = read_mechanical(value);
  take(read_object_or_empty(value, "padDescriptions"), pass.padDescriptions, error);
  take(read_object_or_empty(value, "symbolPinMap"), pass.symbolPinMap, error);
  take(read_array_or_empty(value, "review_required"), pass.review_required, error);
  if (error) return fail(std::move(*error));
  return pass;
}

std::string footprint_cache_text(const FootprintPass& pass) {
  using ordered = nlohmann::ordered_json;
  const BodyDims& body = pass.bodyDimensions;
  ordered dims;
  // Stored as doubles, so a whole number still prints as 3.0.
  dims["x"] = body.x;
  dims["y"] = body.y;
  dims["thickness_max"] = body.thickness_max ? ordered(*body.thickness_max) : ordered(nullptr);
  dims["source_page"] = body.source_page;
  dims["figure_label"] = body.figure_label;

  ordered review = ordered::array();
  for (const auto& entry : pass.review_required) review.push_back(ordered(entry));

  ordered doc;
  doc["package_name"] = pass.package_name;
  doc["is_standard_jedec"] = pass.is_standard_jedec;
  doc["package_name_source_page"] = pass.package_name_source_page;
  doc["padCount"] = pass.padCount;
  doc["bodyDimensions"] = std::move(dims);
  // Generic values keep the sorted key order they were read with.
  doc["leadDimensions"] = ordered(pass.leadDimensions);
  doc["mechanical"] = pass.mechanical ? ordered(*pass.mechanical) : ordered(nullptr);
  doc["padDescriptions"] = ordered(pass.padDescriptions);
  doc["symbolPinMap"] = ordered(pass.symbolPinMap);
  doc["review_required"] = std::move(review);
  return to_pretty_json(doc);
}

Result<void> write_footprint_cache(const ChipContext& ctx, const FootprintPass& pass) {
  auto path = cache_dir(ctx) / "claude-footprint-response.json";
  if (auto written = write_file(path, footprint_cache_text(pass)); !written) {
    return fail(written.error(), "writing " + path_display(path));
  }
  return {};
}

}  // namespace pinloom
