#include "emit/result_doc.h"

#include <type_traits>

#include "extract/chip_context.h"
#include "fpsvg/drawings.h"
#include "platform/fs.h"
#include "platform/json_io.h"
#include "platform/text.h"

namespace pinloom {

using ordered_json = nlohmann::ordered_json;

const char* status_text(Status status) {
  switch (status) {
    case Status::ok:
      return "ok";
    case Status::needs_better_pdf:
      return "needs_better_pdf";
    case Status::unrecoverable:
      return "unrecoverable";
  }
  return "unrecoverable";
}

int exit_status(Status status) {
  switch (status) {
    case Status::ok:
      return 0;
    case Status::needs_better_pdf:
      return 2;
    case Status::unrecoverable:
      return 3;
  }
  return 3;
}

Outputs run_outputs(const ChipContext& ctx, bool with_footprint, const DrawingPaths& drawings,
                    std::optional<std::filesystem::path> kicad_mod) {
  Outputs outputs;
  outputs.symbol_json = ctx.symbol_json_path();
  if (with_footprint) outputs.footprint_json = ctx.footprint_json_path();
  outputs.provenance_json = ctx.provenance_json_path();
  outputs.footprint_svg_pinloom = drawings.pinloom;
  outputs.footprint_svg = drawings.pinloom;
  outputs.footprint_svg_pcbnew = drawings.pcbnew;
  outputs.footprint_kicad_mod = std::move(kicad_mod);
  return outputs;
}

std::filesystem::path result_path(const ChipContext& ctx) { return ctx.result_json_path(); }

// The fields every status shares, copied from the context.
static ResultDoc base_document(const ChipContext& ctx, const std::string& model, Status status) {
  ResultDoc doc;
  doc.status = status;
  doc.exit_code = exit_status(status);
  doc.mpn = ctx.mpn;
  doc.manufacturer = ctx.manufacturer;
  doc.datasheet_used = ctx.pdf;
  doc.datasheet_sha256 = ctx.pdf_sha256;
  doc.claude_model = model;
  return doc;
}

ResultDoc result_ok(const ChipContext& ctx, const std::string& model, std::string summary,
                    std::vector<nlohmann::json> review_required, std::vector<Hint> hints,
                    Outputs outputs) {
  ResultDoc doc = base_document(ctx, model, Status::ok);
  doc.summary = std::move(summary);
  doc.review_required = std::move(review_required);
  doc.hints = std::move(hints);
  doc.outputs = std::move(outputs);
  // Agents read this to know which drawing is authoritative, drawn or not.
  doc.outputs.footprint_svg_source = std::string(k_footprint_svg_source);
  return doc;
}

ResultDoc result_needs_better_pdf(const ChipContext& ctx, const std::string& model,
                                  std::string summary,
                                  std::vector<nlohmann::json> review_required,
                                  std::vector<std::filesystem::path> candidates) {
  ResultDoc doc = base_document(ctx, model, Status::needs_better_pdf);
  doc.summary = std::move(summary);
  doc.review_required = std::move(review_required);
  if (!candidates.empty()) {
    doc.hints.push_back(TryAlternatePdf{"module_external_pinout_missing", std::move(candidates)});
  }
  return doc;
}

ResultDoc result_unrecoverable(const ChipContext& ctx, const std::string& model,
                               const std::string& stage_reason, const std::string& note) {
  ResultDoc doc = base_document(ctx, model, Status::unrecoverable);
  doc.summary = ctx.mpn + " \u2014 unrecoverable: " + stage_reason;
  doc.review_required.push_back(nlohmann::json{
      {"notes", note}, {"reason", "unrecoverable_extraction_error"}, {"stage_reason", stage_reason}});
  doc.hints.push_back(HumanReview{stage_reason, note});
  return doc;
}

// `notes` wins over `note` whenever it is present, even when it is not text.
static std::string review_notes(const nlohmann::json& item) {
  if (!item.is_object()) return "";
  if (item.contains("notes")) return string_member(item, "notes").value_or("");
  return string_member(item, "note").value_or("");
}

std::vector<Hint> ok_hints(const ChipContext& ctx,
                           const std::vector<nlohmann::json>& review_required,
                           const std::optional<std::string>& extracted_package,
                           bool lookup_matched) {
  std::vector<Hint> hints;
  for (const nlohmann::json& item : review_required) {
    std::string reason = string_member(item, "reason").value_or("");
    if (reason == "package_mismatch_in_hint") {
      hints.push_back(UpdateUpstreamMetadata{ctx.chip_dir / "info.json", "package",
                                             ctx.package.value_or(""),
                                             extracted_package.value_or("")});
    } else {
      hints.push_back(HumanReview{std::move(reason), review_notes(item)});
    }
  }
  if (extracted_package && !lookup_matched) {
    hints.push_back(UseDatasheetExtractedFootprint{*extracted_package});
  }
  return hints;
}

static Result<ordered_json> hint_json(const Hint& hint) {
  return std::visit(
      [](const auto& h) -> Result<ordered_json> {
        using T = std::decay_t<decltype(h)>;
        ordered_json out = ordered_json::object();
        if constexpr (std::is_same_v<T, TryAlternatePdf>) {
          out["action"] = "try_alternate_pdf";
          out["reason"] = h.reason;
          ordered_json candidates = ordered_json::array();
          for (const auto& candidate : h.candidates) {
            auto text = path_to_utf8(candidate);
            if (!text) return fail(text.error());
            candidates.push_back(*text);
          }
          out["candidates"] = std::move(candidates);
        } else if constexpr (std::is_same_v<T, UpdateUpstreamMetadata>) {
          auto file = path_to_utf8(h.file);
          if (!file) return fail(file.error());
          out["action"] = "update_upstream_metadata";
          out["file"] = *file;
          out["key"] = h.key;
          out["current"] = h.current;
          out["extracted"] = h.extracted;
        } else if constexpr (std::is_same_v<T, HumanReview>) {
          out["action"] = "human_review";
          out["reason"] = h.reason;
          out["notes"] = h.notes;
        } else {
          out["action"] = "use_datasheet_extracted_footprint";
          out["package"] = h.package;
        }
        return out;
      },
      hint);
}

static Result<ordered_json> outputs_json(const Outputs& outputs) {
  ordered_json out = ordered_json::object();
  // The first three keys are always written, null when absent; the drawing
  // keys only when there is something to report.
  const std::pair<const char*, const std::optional<std::filesystem::path>*> paths[] = {
      {"symbol_json", &outputs.symbol_json},
      {"footprint_json", &outputs.footprint_json},
      {"provenance_json", &outputs.provenance_json},
      {"footprint_svg_pinloom", &outputs.footprint_svg_pinloom},
      {"footprint_svg_pcbnew", &outputs.footprint_svg_pcbnew},
      {"footprint_svg", &outputs.footprint_svg},
  };
  int index = 0;
  for (const auto& [key, path] : paths) {
    const bool always = index++ < 3;
    if (!*path) {
      if (always) out[key] = nullptr;
      continue;
    }
    auto text = path_to_utf8(**path);
    if (!text) return fail(text.error());
    out[key] = *text;
  }
  if (outputs.footprint_svg_source) out["footprint_svg_source"] = *outputs.footprint_svg_source;
  // Last, so that the keys agents already read keep their places.
  if (outputs.footprint_kicad_mod) {
    auto text = path_to_utf8(*outputs.footprint_kicad_mod);
    if (!text) return fail(text.error());
    out["footprint_kicad_mod"] = *text;
  }
  return out;
}

Result<std::string> result_text(const ResultDoc& doc) {
  auto datasheet = path_to_utf8(doc.datasheet_used);
  if (!datasheet) return fail(datasheet.error());

  ordered_json review = ordered_json::array();
  for (const nlohmann::json& item : doc.review_required) review.push_back(ordered_json(item));

  ordered_json hints = ordered_json::array();
  for (const Hint& hint : doc.hints) {
    auto h = hint_json(hint);
    if (!h) return fail(h.error());
    hints.push_back(std::move(*h));
  }
  auto outputs = outputs_json(doc.outputs);
  if (!outputs) return fail(outputs.error());

  ordered_json out = ordered_json::object();
  out["schema_version"] = doc.schema_version;
  out["status"] = status_text(doc.status);
  out["exit_code"] = doc.exit_code;
  out["mpn"] = doc.mpn;
  out["manufacturer"] = doc.manufacturer ? ordered_json(*doc.manufacturer) : ordered_json(nullptr);
  out["datasheet_used"] = *datasheet;
  out["datasheet_sha256"] = doc.datasheet_sha256;
  out["summary"] = doc.summary;
  out["review_required"] = std::move(review);
  out["hints"] = std::move(hints);
  out["outputs"] = std::move(*outputs);
  out["extractor_version"] = doc.extractor_version;
  out["claude_model"] = doc.claude_model;
  return to_pretty_json(out) + "\n";
}

Result<void> write_result(const ChipContext& ctx, const ResultDoc& doc) {
  auto text = result_text(doc);
  if (!text) return fail(text.error());
  const auto path = result_path(ctx);
  // Agents act on this file: it must be whole and on disk, or absent.
  if (auto written = write_file(path, *text, Durability::synced); !written) {
    return fail(written.error(), "writing " + path_display(path));
  }
  return {};
}

static Result<Status> read_status(const nlohmann::json& obj) {
  auto text = read_string(obj, "status");
  if (!text) return fail(text.error());
  if (*text == "ok") return Status::ok;
  if (*text == "needs_better_pdf") return Status::needs_better_pdf;
  if (*text == "unrecoverable") return Status::unrecoverable;
  return fail("unknown variant `" + *text +
              "`, expected one of `ok`, `needs_better_pdf`, `unrecoverable`");
}

static Result<Hint> read_hint(const nlohmann::json& value) {
  if (auto is_object = expect_object(value, "hint"); !is_object) return fail(is_object.error());
  auto action = read_string(value, "action");
  if (!action) return fail(action.error());

  std::optional<Error> error;
  if (*action == "try_alternate_pdf") {
    TryAlternatePdf hint;
    std::vector<std::string> candidates;
    take(read_string(value, "reason"), hint.reason, error);
    take(read_string_array(value, "candidates"), candidates, error);
    if (error) return fail(std::move(*error));
    hint.candidates.assign(candidates.begin(), candidates.end());
    return Hint{std::move(hint)};
  }
  if (*action == "update_upstream_metadata") {
    UpdateUpstreamMetadata hint;
    take(read_string(value, "file"), hint.file, error);
    take(read_string(value, "key"), hint.key, error);
    take(read_string(value, "current"), hint.current, error);
    take(read_string(value, "extracted"), hint.extracted, error);
    if (error) return fail(std::move(*error));
    return Hint{std::move(hint)};
  }
  if (*action == "human_review") {
    HumanReview hint;
    take(read_string(value, "reason"), hint.reason, error);
    take(read_string(value, "notes"), hint.notes, error);
    if (error) return fail(std::move(*error));
    return Hint{std::move(hint)};
  }
  if (*action == "use_datasheet_extracted_footprint") {
    UseDatasheetExtractedFootprint hint;
    take(read_string(value, "package"), hint.package, error);
    if (error) return fail(std::move(*error));
    return Hint{std::move(hint)};
  }
  return fail("unknown variant `" + *action +
              "`, expected one of `try_alternate_pdf`, `update_upstream_metadata`, "
              "`human_review`, `use_datasheet_extracted_footprint`");
}

static Result<Outputs> read_outputs(const nlohmann::json& obj) {
  const nlohmann::json* value = find_member(obj, "outputs");
  if (!value) return missing_field("outputs");
  if (auto is_object = expect_object(*value, "outputs"); !is_object) return fail(is_object.error());
  Outputs outputs;
  std::optional<Error> error;
  take(read_optional_string(*value, "symbol_json"), outputs.symbol_json, error);
  take(read_optional_string(*value, "footprint_json"), outputs.footprint_json, error);
  take(read_optional_string(*value, "provenance_json"), outputs.provenance_json, error);
  take(read_optional_string(*value, "footprint_svg_pinloom"), outputs.footprint_svg_pinloom, error);
  take(read_optional_string(*value, "footprint_svg_pcbnew"), outputs.footprint_svg_pcbnew, error);
  take(read_optional_string(*value, "footprint_svg"), outputs.footprint_svg, error);
  take(read_optional_string(*value, "footprint_kicad_mod"), outputs.footprint_kicad_mod, error);
  take(read_optional_string(*value, "footprint_svg_source"), outputs.footprint_svg_source, error);
  if (error) return fail(std::move(*error));
  return outputs;
}

Result<ResultDoc> parse_result(std::string_view text) {
  // Review items are free-form: a key repeated inside one keeps its last value.
  auto parsed = parse_json_strict(text, {"hints[]", "outputs"});
  if (!parsed) return fail(parsed.error());
  const nlohmann::json& obj = *parsed;
  if (auto is_object = expect_object(obj, "result document"); !is_object) return fail(is_object.error());

  // Report the first missing key in document order before any other fault.
  for (const char* key : {"schema_version", "status", "exit_code", "mpn", "datasheet_used",
                          "datasheet_sha256", "summary", "review_required", "hints", "outputs",
                          "extractor_version", "claude_model"}) {
    if (!find_member(obj, key)) return missing_field(key);
  }

  ResultDoc doc;
  std::optional<Error> error;
  take(read_string(obj, "schema_version"), doc.schema_version, error);
  take(read_status(obj), doc.status, error);
  take(read_i32(obj, "exit_code"), doc.exit_code, error);
  take(read_string(obj, "mpn"), doc.mpn, error);
  take(read_optional_string(obj, "manufacturer"), doc.manufacturer, error);
  take(read_string(obj, "datasheet_used"), doc.datasheet_used, error);
  take(read_string(obj, "datasheet_sha256"), doc.datasheet_sha256, error);
  take(read_string(obj, "summary"), doc.summary, error);
  take(read_array(obj, "review_required"), doc.review_required, error);
  take(read_records(obj, "hints", read_hint), doc.hints, error);
  take(read_outputs(obj), doc.outputs, error);
  take(read_string(obj, "extractor_version"), doc.extractor_version, error);
  take(read_string(obj, "claude_model"), doc.claude_model, error);
  if (error) return fail(std::move(*error));
  return doc;
}

Result<ResultDoc> read_result(const std::filesystem::path& path) {
  // Parse faults name the offending key ("missing field `claude_model`").
  return read_utf8_file(path, parse_result, {"reading " + path_display(path), ""});
}

// Why the listed output `path` cannot be part of a finished extraction, or
// nothing when it is in place (a JSON file that parses, a non-empty drawing).
static std::optional<std::string> output_fault(const std::filesystem::path& path) {
  const std::string shown = path_display(path);
  if (path.extension() != ".json") {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0 || ec) {
      return shown + " is missing or empty";
    }
    return std::nullopt;
  }
  auto text = read_file(path);
  if (!text) return shown + " cannot be read: " + text.error().message;
  if (auto parsed = parse_json(*text); !parsed) return shown + " does not parse: " + parsed.error().message;
  return std::nullopt;
}

Result<ResultDoc> read_finished_extraction(const ChipContext& ctx) {
  const auto path = result_path(ctx);
  if (!path_exists(path)) return fail("no result document of a finished run");
  auto doc = read_result(path);
  if (!doc) {
    const Error* innermost = &doc.error();
    while (innermost->cause) innermost = innermost->cause.get();
    return fail("the result document cannot be read: " + innermost->message);
  }
  if (doc->status != Status::ok || doc->exit_code != exit_status(Status::ok)) {
    return fail(std::string("the earlier run ended ") + status_text(doc->status) + " with exit code " +
                std::to_string(doc->exit_code));
  }
  if (doc->mpn != ctx.mpn) return fail("the result document is for part " + doc->mpn);

  const std::pair<const std::optional<std::filesystem::path>*, std::filesystem::path> data_files[] = {
      {&doc->outputs.symbol_json, ctx.symbol_json_path()},
      {&doc->outputs.footprint_json, ctx.footprint_json_path()},
      {&doc->outputs.provenance_json, ctx.provenance_json_path()},
  };
  for (const auto& [listed, expected] : data_files) {
    std::error_code ec;
    const bool same = *listed && (**listed == expected || std::filesystem::equivalent(**listed, expected, ec));
    if (!same || ec) {
      return fail("the result document does not list " + path_display(expected));
    }
  }
  for (const auto* listed : {&doc->outputs.symbol_json, &doc->outputs.footprint_json, &doc->outputs.provenance_json,
                             &doc->outputs.footprint_svg_pinloom, &doc->outputs.footprint_svg_pcbnew,
                             &doc->outputs.footprint_svg}) {
    if (!*listed) continue;
    if (auto fault = output_fault(**listed)) return fail(*fault);
  }
  return doc;
}

void record_unrecoverable(const ChipContext& ctx, const std::string& model,
                          const std::string& stage_reason, const std::string& note) {
  // The caller has already reported the failure; a lost document changes nothing.
  (void)write_result(ctx, result_unrecoverable(ctx, model, stage_reason, note));
}

}  // namespace pinloom
