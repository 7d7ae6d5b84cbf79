#include "emit/documents.h"

#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "extract/symbol_pass.h"
#include "fpsvg/geometry.h"
#include "normalize/baseline_lookup.h"
#include "platform/json_io.h"
#include "platform/text.h"
#include "platform/version.h"

namespace pinloom {

using nlohmann::json;

// Unset optional text becomes JSON null; the key itself is always written.
static json text_or_null(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

static json dimension_entry(const std::string& field, const json& value, const json& page,
                            const std::string& figure_label) {
  json o = json::object();
  o["field"] = field;
  o["figure_label"] = figure_label;
  o["page"] = page;
  o["value"] = value;
  return o;
}

static json dimension_provenance(const FootprintPass& fp) {
  const BodyDims& body = fp.bodyDimensions;
  json entries = json::array();
  entries.push_back(dimension_entry("bodyDimensions.x", body.x, body.source_page, body.figure_label));
  entries.push_back(dimension_entry("bodyDimensions.y", body.y, body.source_page, body.figure_label));
  if (body.thickness_max) {
    entries.push_back(dimension_entry("bodyDimensions.thickness_max", *body.thickness_max,
                                      body.source_page, body.figure_label));
  }

  const json& lead = fp.leadDimensions;
  if (!lead.is_object()) return entries;
  // Every lead dimension shares the one page reference of the lead table.
  json page = 0;
  if (auto it = lead.find("source_page"); it != lead.end() && is_json_integer_at_least(*it, 0)) {
    page = *it;
  }
  const std::string figure_label = string_member(lead, "figure_label").value_or("");
  for (auto it = lead.begin(); it != lead.end(); ++it) {
    if (it.key() == "source_page" || it.key() == "figure_label") continue;
    entries.push_back(dimension_entry("leadDimensions." + it.key(), it.value(), page, figure_label));
  }
  return entries;
}

static json footprint_section(const ChipContext& ctx, const FootprintPass& fp,
                              const std::optional<BaselineLookup>& lookup) {
  json section = json::object();
  section["dimension_provenance"] = dimension_provenance(fp);
  const LandPattern pattern = footprint_land_pattern(fp);
  section["land_pattern_inputs"] = land_pattern_inputs_json(pattern);
  section["land_pattern_source"] = land_pattern_source_name(pattern.source);

  json package = json::object();
  package["info_json_used"] = ctx.package.has_value();
  package["info_json_value"] = text_or_null(ctx.package);
  package["is_standard_jedec"] = fp.is_standard_jedec;
  package["page"] = fp.package_name_source_page;
  package["value"] = fp.package_name;
  section["package_name_provenance"] = std::move(package);

  json baseline = nullptr;
  if (lookup && lookup->matched) {
    baseline = json::object();
    baseline["library"] = lookup->matched->library;
    baseline["name"] = lookup->matched->footprint;
  }
  section["kicad_baseline"] = std::move(baseline);

  json attempts = json::array();
  if (lookup) {
    for (const LookupAttempt& attempt : lookup->attempts) {
      json a = json::object();
      a["library"] = attempt.library;
      a["name"] = attempt.footprint;
      a["result"] = attempt.status;
      attempts.push_back(std::move(a));
    }
  }
  section["kicad_baseline_search_attempts"] = std::move(attempts);

  // Where the search looked: the local KiCad library or the service, and
  // why the library was passed over when it was.
  json search = nullptr;
  if (lookup) {
    const LibrarySearch& where = lookup->search;
    search = json::object();
    search["searched"] = where.searched;
    search["library_dir"] = where.library_dir ? json(path_display(*where.library_dir)) : json(nullptr);
    search["fallback"] = where.fallback ? json(utf8_lossy(*where.fallback)) : json(nullptr);
  }
  section["kicad_baseline_search"] = std::move(search);
  return section;
}

static json symbol_section(const SymbolPass& symbol) {
  json pins = json::array();
  for (const Pin& pin : symbol.pins) {
    json p = json::object();
    p["confidence"] = pin.confidence;
    if (!pin.notes.empty()) p["notes"] = pin.notes;
    p["page"] = pin.source_page;
    p["pin_name"] = pin.name;
    p["pin_number"] = pin.number;
    p["table_caption"] = pin.source_table_caption;
    pins.push_back(std::move(p));
  }
  json groups = json::array();
  for (const Group& group : symbol.groups) groups.push_back(group.name);

  json section = json::object();
  section["groups_emitted"] = std::move(groups);
  section["pin_provenance"] = std::move(pins);
  return section;
}

Result<json> build_provenance_object(const ChipContext& ctx, const SymbolPass& symbol,
                                     const std::optional<FootprintPass>& fp,
                                     const std::optional<BaselineLookup>& lookup,
                                     const std::string& model) {
  auto pdf = path_to_utf8(ctx.pdf);
  if (!pdf) return fail(pdf.error());

  json datasheet = json::object();
  datasheet["fetched_at"] = text_or_null(ctx.fetched_at);
  datasheet["page_count"] = ctx.pages ? json(*ctx.pages) : json(nullptr);
  datasheet["path"] = *pdf;
  datasheet["sha256"] = ctx.pdf_sha256;
  datasheet["source_host"] = text_or_null(ctx.datasheet_source);
  datasheet["source_tier"] = text_or_null(ctx.source_tier);
  datasheet["url"] = text_or_null(ctx.datasheet_url);

  json tooling = json::object();
  tooling["claude_model"] = model;
  tooling["extracted_at"] = ctx.started_at;
  tooling["extractor"] = "pinloom";
  tooling["extractor_version"] = k_version;
  tooling["padvault_baseline_match"] = lookup && lookup->matched;
  tooling["padvault_used"] = lookup.has_value();

  json review = json::array();
  for (json& entry : merge_review_required(symbol, fp)) review.push_back(std::move(entry));

  json o = json::object();
  o["schema_version"] = "1";
  o["mpn"] = ctx.mpn;
  o["manufacturer"] = text_or_null(ctx.manufacturer);
  o["datasheet"] = std::move(datasheet);
  o["tooling"] = std::move(tooling);
  o["symbol"] = symbol_section(symbol);
  o["footprint"] = fp ? footprint_section(ctx, *fp, lookup) : json(nullptr);
  o["review_required"] = std::move(review);
  return o;
}

}  // namespace pinloom
