#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "platform/version.h"

namespace pinloom {

struct ChipContext;
struct DrawingPaths;

// The outcome of an `extract` run.
enum class Status { ok, needs_better_pdf, unrecoverable };

// "ok", "needs_better_pdf", "unrecoverable".
const char* status_text(Status status);

// The exit status of a run that ends with `status` (0, 2, 3), also its
// document's `exit_code`.
int exit_status(Status status);

struct TryAlternatePdf {
  std::string reason;
  std::vector<std::filesystem::path> candidates;
};
struct UpdateUpstreamMetadata {
  std::filesystem::path file;
  std::string key;
  std::string current;
  std::string extracted;
};
struct HumanReview {
  std::string reason;
  std::string notes;
};
struct UseDatasheetExtractedFootprint {
  std::string package;
};

// A machine-actionable next step for the calling agent.
using Hint = std::variant<TryAlternatePdf, UpdateUpstreamMetadata, HumanReview,
                          UseDatasheetExtractedFootprint>;

// The keys of `outputs`, in the order the document declares them.
inline constexpr std::array<std::string_view, 8> k_output_keys = {
    "symbol_json",          "footprint_json", "provenance_json",      "footprint_svg_pinloom",
    "footprint_svg_pcbnew", "footprint_svg",  "footprint_svg_source", "footprint_kicad_mod",
};

// The `footprint_svg_source` of every document: our own drawing is the
// authoritative one, drawn or not.
inline constexpr std::string_view k_footprint_svg_source = "pinloom-datasheet-derived";

// Paths of the files a run wrote.
struct Outputs {
  std::optional<std::filesystem::path> symbol_json;
  std::optional<std::filesystem::path> footprint_json;
  std::optional<std::filesystem::path> provenance_json;
  std::optional<std::filesystem::path> footprint_svg_pinloom;
  std::optional<std::filesystem::path> footprint_svg_pcbnew;
  std::optional<std::filesystem::path> footprint_svg;
  std::optional<std::string> footprint_svg_source;
  // The KiCad footprint "<MPN>.pretty/<MPN>.kicad_mod"; older documents
  // lack the key.
  std::optional<std::filesystem::path> footprint_kicad_mod;
};

// The agent-facing result document "{}-extraction.result.json".
struct ResultDoc {
  std::string schema_version = "1";
  Status status = Status::ok;
  std::int32_t exit_code = 0;
  std::string mpn;
  std::optional<std::string> manufacturer;
  std::filesystem::path datasheet_used;
  std::string datasheet_sha256;
  std::string summary;
  std::vector<nlohmann::json> review_required;
  std::vector<Hint> hints;
  Outputs outputs;
  std::string extractor_version = k_version;
  std::string claude_model;
};

// The outputs of an `extract` run that wrote its data files: the symbol and
// provenance files, the footprint file `with_footprint`, the `drawings` that
// were drawn (our own is also `footprint_svg`) and the KiCad footprint file.
Outputs run_outputs(const ChipContext& ctx, bool with_footprint, const DrawingPaths& drawings,
                    std::optional<std::filesystem::path> kicad_mod);

// `out_dir` joined with "{}-extraction.result.json".
std::filesystem::path result_path(const ChipContext& ctx);

// An `ok` document: `summary`, the merged review list, hints and outputs.
ResultDoc result_ok(const ChipContext& ctx, const std::string& model, std::string summary,
                    std::vector<nlohmann::json> review_required, std::vector<Hint> hints,
                    Outputs outputs);

// A `needs_better_pdf` document with a try_alternate_pdf hint only when
// `candidates` is not empty.
ResultDoc result_needs_better_pdf(const ChipContext& ctx, const std::string& model,
                                  std::string summary,
                                  std::vector<nlohmann::json> review_required,
                                  std::vector<std::filesystem::path> candidates);

// An `unrecoverable` document for `stage_reason` with `note` (the error text).
ResultDoc result_unrecoverable(const ChipContext& ctx, const std::string& model,
                               const std::string& stage_reason, const std::string& note);

// The hints of an `ok` document from the merged review list; `extracted_package`
// is the footprint pass's package name (absent without a footprint pass) and
// `lookup_matched` whether the library lookup found a footprint.
std::vector<Hint> ok_hints(const ChipContext& ctx,
                           const std::vector<nlohmann::json>& review_required,
                           const std::optional<std::string>& extracted_package,
                           bool lookup_matched);

// The document's JSON text in declared key order, ending with one newline.
Result<std::string> result_text(const ResultDoc& doc);

// Write the document to result_path(ctx) ("writing {}" on failure).
Result<void> write_result(const ChipContext& ctx, const ResultDoc& doc);

// Parse the text of a result document; repeated and missing keys are errors.
Result<ResultDoc> parse_result(std::string_view text);

// Read a document back; repeated and missing keys are errors.
Result<ResultDoc> read_result(const std::filesystem::path& path);

// The result document of an earlier run whose outputs can stand in for a new
// run: it reads back, says `ok` with exit code 0, is for `ctx`'s part, lists
// the symbol, footprint and provenance files of `ctx`, and every file it lists
// is in place (JSON files parse). Otherwise the error says what is wrong, in
// words for a progress line.
Result<ResultDoc> read_finished_extraction(const ChipContext& ctx);

// Build and write the unrecoverable document; a write failure is ignored.
void record_unrecoverable(const ChipContext& ctx, const std::string& model,
                          const std::string& stage_reason, const std::string& note);

}  // namespace pinloom
