#include "cli/cli.h"

#include "platform/text.h"
#include "platform/version.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

namespace pinloom {

namespace {
constexpr const char* k_name = "korvane-pinloom";

// Where the parsed strings land before they become a Cli.
struct RawArgs {
  std::string chip_dir, pdf, mpn, manufacturer, datasheet_url, source_tier, out_dir;
  std::string model = k_default_model;
  bool force = false, json_only = false, symbol_only = false, footprint_only = false;
  std::string package;
  bool normalize_json = false;
  std::string inspect_dir, svg_dir;
  std::uint32_t timeout_seconds = 0, lock_wait_seconds = 0, svg_lock_wait_seconds = 0;
  std::vector<std::string> help_topics;
  std::string library_dir, batch_model = k_default_model, shard;
  std::uint32_t jobs = 4;
  bool batch_force = false, batch_json_only = false;
};
}  // namespace

static int usage_status(int cli11_status) { return cli11_status == 0 ? 0 : 2; }

// Text values go into prompts and JSON documents, so they must be UTF-8;
// paths need not be.
static const CLI::Validator k_utf8_text(
    [](std::string& value) -> std::string { return is_valid_utf8(value) ? "" : "value is not valid UTF-8"; }, "",
    "UTF-8");

// The most shards a library is split into; far more than machines share one.
static constexpr std::uint32_t k_max_shards = 10000;

std::optional<cli_command::Shard> parse_shard(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view index = text.substr(0, slash), count = text.substr(slash + 1);
  // Digits only: parse_u32 would also take a leading "+".
  for (std::string_view part : {index, count}) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  }
  auto k = parse_u32(index), n = parse_u32(count);
  if (!k || !n || *k < 1 || *k > *n || *n > k_max_shards) return std::nullopt;
  return cli_command::Shard{*k, *n};
}

static const CLI::App* find_subcommand(const CLI::App& app, const std::string& name) {
  for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (sub->get_name() == name) return sub;
  return nullptr;
}

std::optional<int> parse_cli(int argc, const char* const* argv, Cli& cli) {
  CLI::App app{"Datasheet → symbol + footprint + provenance JSON", k_name};
  app.set_version_flag("-V,--version", std::string(k_name) + " " + k_version);
  app.require_subcommand(1, 1);
  RawArgs raw;

  auto* extract = app.add_subcommand(
      "extract", "Read a chip's datasheet PDF and emit symbol + footprint + provenance JSONs");
  extract->add_option("CHIP_DIR", raw.chip_dir,
                      "Path to a partmule chip directory (e.g. /home/korvane/project/partmule/library/ADS1115IDGSR)")
      ->required()
      ->type_name("CHIP_DIR");
  auto* pdf = extract->add_option("--pdf", raw.pdf, "Override auto-detected datasheet PDF")->type_name("PDF");
  auto* mpn = extract->add_option("--mpn", raw.mpn, "Override the MPN (defaults to chip-dir basename or info.json)")
                  ->type_name("MPN")
                  ->check(k_utf8_text);
  auto* manufacturer =
      extract->add_option("--manufacturer", raw.manufacturer, "Override the manufacturer name")
          ->type_name("MANUFACTURER")
          ->check(k_utf8_text);
  auto* datasheet_url =
      extract->add_option("--datasheet-url", raw.datasheet_url, "Override the datasheet URL")
          ->type_name("DATASHEET_URL")
          ->check(k_utf8_text);
  auto* source_tier =
      extract->add_option("--source-tier", raw.source_tier, "Override the datasheet source tier")
          ->type_name("SOURCE_TIER")
          ->check(CLI::IsMember({"mfr", "snapmagic", "mouser", "digikey", "arrow", "cse", "lcsc", "unknown"}));
  auto* out_dir = extract->add_option("--out-dir", raw.out_dir, "Output directory (defaults to chip-dir)")->type_name("OUT_DIR");
  extract->add_option("--model", raw.model, "Claude model to use")
      ->type_name("MODEL")
      ->capture_default_str()
      ->check(k_utf8_text);
  extract->add_flag("--force", raw.force, "Bypass the cache and re-run Claude even if outputs exist");
  extract->add_flag("--json-only", raw.json_only, "Suppress progress text; only emit OK:/ERROR: lines");
  extract->add_flag("--symbol-only", raw.symbol_only,
                    "Skip Stage 1b (footprint pass) — useful for symbol-only sanity checks");
  extract->add_flag("--footprint-only", raw.footprint_only,
                    "Skip Stage 1a (symbol pass) — re-run only the footprint pass against existing cached symbol output");
  auto* timeout = extract->add_option("--timeout", raw.timeout_seconds,
                                      "Seconds one claude call may take before it is stopped (default 1800)")
                      ->type_name("SECONDS")
                      ->check(CLI::Range(1u, 7u * 24 * 3600));
  auto* lock_wait = extract->add_option("--lock-wait", raw.lock_wait_seconds,
                                        "Seconds to wait for another pinloom run on the same output directory "
                                        "(default 10)")
                        ->type_name("SECONDS")
                        ->check(CLI::Range(0u, 7u * 24 * 3600));

  auto* batch = app.add_subcommand(
      "batch",
      "Run extract on every chip directory of a library, several at once, with progress and a summary file");
  batch->add_option("LIBRARY_DIR", raw.library_dir,
                    "Path to a partmule library: one chip directory per part directly inside it "
                    "(e.g. /home/korvane/project/partmule/library)")
      ->required()
      ->type_name("LIBRARY_DIR");
  batch->add_option("--jobs", raw.jobs, "Extractions run at once (default 4)")
      ->type_name("N")
      ->check(CLI::Range(1u, 64u));
  batch->add_flag("--force", raw.batch_force, "Re-run every chip, even those with a finished extraction");
  batch->add_option("--model", raw.batch_model, "Claude model to use")
      ->type_name("MODEL")
      ->capture_default_str()
      ->check(k_utf8_text);
  auto* shard = batch->add_option("--shard", raw.shard,
                                  "Run only part K of N (1 <= K <= N): the chip directories whose name "
                                  "hashes to K, so that N machines can share one library")
                    ->type_name("K/N")
                    ->check(CLI::Validator(
                        [](std::string& value) -> std::string {
                          return parse_shard(value) ? "" : "expected K/N with 1 <= K <= N <= " +
                                                               std::to_string(k_max_shards);
                        },
                        "", "K/N"));
  batch->add_flag("--json-only", raw.batch_json_only,
                  "No progress line: one OK:/ERROR: line per finished chip, then the closing line");

  auto* normalize = app.add_subcommand("normalize", "Resolve a package string against the padvault standard library");
  normalize->add_option("PACKAGE", raw.package, "Package string to resolve, e.g. \"VSSOP-10\" or \"QFN-32 5x5 0.5mm\"")
      ->required()
      ->type_name("PACKAGE")
      ->check(k_utf8_text);
  normalize->add_flag("--json", raw.normalize_json,
                      "Print the lookup as JSON: every candidate, every attempt, the match and where it was found");

  auto* inspect = app.add_subcommand("inspect", "Print a summary of an existing extraction in a chip directory");
  inspect->add_option("CHIP_DIR", raw.inspect_dir)->required()->type_name("CHIP_DIR");

  auto* svg = app.add_subcommand(
      "svg",
      "Regenerate `<MPN>-footprint.authoritative.svg` from the cached footprint JSON without re-running Claude. "
      "Useful for downstream tooling that wants the visual reference without paying for an extraction, and for "
      "iterating on the SVG generator itself");
  svg->add_option("CHIP_DIR", raw.svg_dir)->required()->type_name("CHIP_DIR");
  auto* svg_lock_wait = svg->add_option("--lock-wait", raw.svg_lock_wait_seconds,
                                        "Seconds to wait for another pinloom run on the same chip directory "
                                        "(default 10)")
                            ->type_name("SECONDS")
                            ->check(CLI::Range(0u, 7u * 24 * 3600));

  auto* health = app.add_subcommand("health", "Probe `claude` CLI, padvault reachability");
  auto* install = app.add_subcommand("install", "Drop SKILL.md to ~/.claude/skills/korvane-pinloom/");

  auto* help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  help->add_option("SUBCOMMAND", raw.help_topics, "The subcommand whose help to print")->type_name("SUBCOMMAND");

  if (argc <= 1) {
    std::fputs(app.help().c_str(), stderr);
    return 2;
  }

  // CLI11 reports an unknown first word only as a missing subcommand; name it.
  if (std::string first = argv[1]; !first.empty() && first[0] != '-' && find_subcommand(app, first) == nullptr) {
    std::fputs(("unrecognized subcommand '" + first + "'\nRun with --help for more information.\n").c_str(), stderr);
    return 2;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return usage_status(app.exit(e));
  }

  if (help->parsed()) {
    // App::help() would follow the parsed `help` subcommand and print its
    // own help, and a subcommand's help() names it without the program, so
    // the formatter is asked directly with the full command path.
    const CLI::App* target = &app;
    std::string path = k_name;
    for (const auto& topic : raw.help_topics) {
      const CLI::App* next = find_subcommand(*target, topic);
      if (next == nullptr) {
        std::fputs(("unrecognized subcommand '" + topic + "'\n").c_str(), stderr);
        return 2;
      }
      target = next;
      path += " " + topic;
    }
    std::fputs(target->get_formatter()->make_help(target, path, CLI::AppFormatMode::Normal).c_str(), stdout);
    return 0;
  }

  auto optional_text = [](const CLI::Option* opt, const std::string& value) {
    return opt->count() > 0 ? std::optional<std::string>(value) : std::nullopt;
  };
  if (extract->parsed()) {
    ExtractArgs args;
    args.chip_dir = raw.chip_dir;
    if (pdf->count() > 0) args.pdf = std::filesystem::path(raw.pdf);
    args.mpn = optional_text(mpn, raw.mpn);
    args.manufacturer = optional_text(manufacturer, raw.manufacturer);
    args.datasheet_url = optional_text(datasheet_url, raw.datasheet_url);
    args.source_tier = optional_text(source_tier, raw.source_tier);
    if (out_dir->count() > 0) args.out_dir = std::filesystem::path(raw.out_dir);
    args.model = raw.model;
    args.force = raw.force;
    args.json_only = raw.json_only;
    args.symbol_only = raw.symbol_only;
    args.footprint_only = raw.footprint_only;
    if (timeout->count() > 0) args.timeout_seconds = raw.timeout_seconds;
    if (lock_wait->count() > 0) args.lock_wait_seconds = raw.lock_wait_seconds;
    cli.command = args;
  } else if (normalize->parsed()) {
    cli.command = cli_command::Normalize{raw.package, raw.normalize_json};
  } else if (inspect->parsed()) {
    cli.command = cli_command::Inspect{raw.inspect_dir};
  } else if (svg->parsed()) {
    cli_command::Svg args{raw.svg_dir, std::nullopt};
    if (svg_lock_wait->count() > 0) args.lock_wait_seconds = raw.svg_lock_wait_seconds;
    cli.command = args;
  } else if (batch->parsed()) {
    cli_command::Batch args;
    args.library_dir = raw.library_dir;
    args.jobs = raw.jobs;
    args.force = raw.batch_force;
    args.model = raw.batch_model;
    if (shard->count() > 0) args.shard = parse_shard(raw.shard);
    args.json_only = raw.batch_json_only;
    cli.command = args;
  } else if (health->parsed()) {
    cli.command = cli_command::Health{};
  } else if (install->parsed()) {
    cli.command = cli_command::Install{};
  } else {
    std::fputs("error: a subcommand is required but one was not provided\n", stderr);
    return 2;
  }
  return std::nullopt;
}

}  // namespace pinloom
