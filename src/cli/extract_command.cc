#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/extract_lookup.h"
#include "cli/extract_preflight.h"
#include "cli/kicad_footprint_file.h"
#include "emit/documents.h"
#include "emit/result_doc.h"
#include "extract/cache.h"
#include "extract/chip_context.h"
#include "extract/footprint_pass.h"
#include "extract/rank_candidates.h"
#include "extract/symbol_pass.h"
#include "fpsvg/drawings.h"
#include "normalize/baseline_lookup.h"
#include "normalize/library_service.h"
#include "platform/fs.h"
#include "platform/json_io.h"
#include "platform/text.h"

#include <ctime>

namespace pinloom {

static std::string refusal_message(const ChipContext& ctx) {
  return ctx.mpn +
         " — extractor refused: supplied PDF doesn't contain the right pinout (likely a module's SoC datasheet "
         "was passed instead of the module datasheet, or the wrong variant). Re-call with a different --pdf.";
}

// Ends a refused run: keeps the refusing answer, ranks the other PDFs and
// tells the caller to try one of them.
static int finish_refused(const ChipContext& ctx, const std::string& model, const Refused& refused) {
  (void)write_file(cache_dir(ctx) / "claude-symbol-refusal.txt", refused.answer);  // inspection only
  auto candidates = rank_candidate_pdfs(ctx);
  std::string message = refusal_message(ctx);
  print_warn(message);
  auto doc = result_needs_better_pdf(ctx, model, message, refused.entries, std::move(candidates));
  (void)write_result(ctx, doc);  // the exit status still tells the caller
  return exit_status(Status::needs_better_pdf);
}

static void warn_review_items(const std::vector<nlohmann::json>& review) {
  for (const auto& item : review) {
    std::string reason = "unspecified";
    if (auto text = string_member(item, "reason")) reason = *text;
    print_warn("review needed — " + reason + ": " + to_compact_json(item));
  }
}

// Ends a run that failed before it could say so in a result document: one
// ERROR line.
static int stop(const std::string& message) {
  print_error(message);
  return exit_status(Status::unrecoverable);
}

// Ends a run that failed at `stage_reason`: one ERROR line, `what` followed
// by the error's `note`, and an unrecoverable document naming the stage when
// one can be written.
static int stop(const ChipContext& ctx, const std::string& model, const std::string& stage_reason,
                const std::string& what, const std::string& note) {
  print_error(what + note);
  record_unrecoverable(ctx, model, stage_reason, note);
  return exit_status(Status::unrecoverable);
}

int run_extract(const ExtractArgs& args, const std::string& base_url) {
  set_json_only(args.json_only);

  ChipContextOptions options{args.pdf, args.mpn, args.manufacturer, args.datasheet_url, args.source_tier, args.out_dir};
  auto described = describe_chip(args.chip_dir, options, std::time(nullptr));
  if (!described) return stop(described.error().message);
  ChipContext& ctx = *described;
  if (args.timeout_seconds) ctx.claude_time_limit = std::chrono::seconds(*args.timeout_seconds);
  const std::string& model = args.model;
  // A part number that cannot name the files, or a path that cannot be
  // written into the result document, would fail the run only at its end.
  if (auto names = check_names(ctx); !names) return stop(names.error().message);

  if (auto made = ensure_cache_dir(ctx); !made) return stop(made.error().message);
  // Held to the end of the run: a second run on these files waits its turn.
  auto lock = lock_out_dir(ctx, std::chrono::seconds(args.lock_wait_seconds.value_or(k_default_lock_wait.count())));
  if (!lock) return stop(lock.error().message);
  sweep_interrupted_writes(ctx);

  if (!args.force && !args.symbol_only && !args.footprint_only) {
    auto finished = read_finished_extraction(ctx);
    if (finished) {
      print_ok(ctx.mpn + " — cached extraction at " + path_display(ctx.provenance_json_path()) +
               " (use --force to re-run)");
      return finished->exit_code;
    }
    if (extraction_is_cached(ctx) || path_exists(result_path(ctx))) {
      print_progress("not reusing earlier outputs: " + finished.error().message);
    }
  }

  if (auto writable = check_output_paths(ctx); !writable) {
    return stop(ctx, model, "preflight_error", "", writable.error().message);
  }
  auto facts = read_datasheet(ctx.pdf);
  if (!facts) return stop(ctx, model, "preflight_error", "", facts.error().message);
  ctx.pdf_sha256 = std::move(facts->sha256);
  ctx.pages = facts->pages;
  if (!facts->starts_as_pdf) return stop(ctx, model, "preflight_error", "", not_a_pdf_message(ctx));

  // From here until the new result document is written, the directory holds
  // no finished extraction.
  if (auto marked = mark_run_in_progress(ctx); !marked) return stop(marked.error().message);
  (void)write_pdf_digest(ctx);  // a record for people; nothing reads it back
  print_progress("pinloom " + ctx.mpn + ": " + path_display(ctx.pdf) + " (" + std::to_string(ctx.pages.value_or(0)) +
                 " pages, sha256 " + ctx.pdf_sha256.substr(0, 12) + "…)");

  SymbolPass symbol;
  if (args.footprint_only) {
    auto cached = read_cached_symbol(ctx);
    if (!cached) {
      return stop(ctx, model, "no_cached_symbol", "--footprint-only requires a cached symbol pass: ",
                  cached.error().message);
    }
    symbol = std::move(*cached);
  } else {
    auto outcome = symbol_pass(ctx, model);
    if (!outcome) return stop(ctx, model, "symbol_pass_error", "symbol-pass failed: ", outcome.error().message);
    if (auto* refused = std::get_if<Refused>(&*outcome)) return finish_refused(ctx, model, *refused);
    symbol = std::move(std::get<Extracted>(*outcome).pass);
    (void)write_symbol_cache(ctx, symbol);  // best effort, like every cache write
  }

  std::optional<FootprintPass> footprint;
  std::optional<BaselineLookup> lookup;
  if (!args.symbol_only) {
    auto read = footprint_pass(ctx, model, symbol);
    if (!read) return stop(ctx, model, "footprint_pass_error", "footprint-pass failed: ", read.error().message);
    footprint = std::move(*read);
    (void)write_footprint_cache(ctx, *footprint);  // best effort
    lookup = extract_lookup(ctx, *footprint, base_url);
  }

  if (auto emitted = emit_outputs(ctx, symbol, footprint, lookup, model); !emitted) {
    return stop(ctx, model, "emit_error", "emit failed: ", emitted.error().message);
  }

  DrawingPaths drawings;
  if (footprint) {
    std::optional<BaselineMatch> match = lookup ? lookup->matched : std::nullopt;
    drawings = write_footprint_drawings(ctx, *footprint, library_drawing_fetch(base_url, match));
    if (drawings.pinloom) print_progress("[svg] datasheet-derived SVG → " + path_display(*drawings.pinloom));
    if (drawings.pcbnew) print_progress("[svg] pcbnew comparison SVG → " + path_display(*drawings.pcbnew));
    if (!drawings.pinloom) print_warn("[svg] pinloom SVG generation failed for " + ctx.mpn);
  }

  std::optional<std::filesystem::path> kicad_mod;
  if (footprint) kicad_mod = write_run_kicad_footprint(ctx, symbol, *footprint);

  std::string summary = summary_line(ctx, symbol, footprint, lookup);
  print_ok(summary);

  auto review = merge_review_required(symbol, footprint);
  warn_review_items(review);

  std::optional<std::string> extracted_package;
  if (footprint) extracted_package = footprint->package_name;
  bool matched = lookup && lookup->matched.has_value();
  auto hints = ok_hints(ctx, review, extracted_package, matched);

  Outputs outputs = run_outputs(ctx, footprint.has_value(), drawings, std::move(kicad_mod));
  auto doc = result_ok(ctx, model, summary, std::move(review), std::move(hints), std::move(outputs));
  if (auto written = write_result(ctx, doc); !written)
    print_error("writing result.json: " + written.error().message);
  return exit_status(Status::ok);
}

}  // namespace pinloom
