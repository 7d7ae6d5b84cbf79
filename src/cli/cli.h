#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace pinloom {

// The model `extract` asks unless `--model` names another.
inline constexpr const char* k_default_model = "claude-opus-4-7";

// The `extract` arguments.
struct ExtractArgs {
  std::filesystem::path chip_dir;
  std::optional<std::filesystem::path> pdf;
  std::optional<std::string> mpn;
  std::optional<std::string> manufacturer;
  std::optional<std::string> datasheet_url;
  std::optional<std::string> source_tier;
  std::optional<std::filesystem::path> out_dir;
  std::string model = k_default_model;
  bool force = false;
  bool json_only = false;
  bool symbol_only = false;
  bool footprint_only = false;
};

namespace cli_command {
using Extract = ExtractArgs;
struct Normalize {
  std::string package;
};
struct Inspect {
  std::filesystem::path chip_dir;
};
struct Svg {
  std::filesystem::path chip_dir;
};
struct Health {};
struct Install {};
}  // namespace cli_command

// The chosen subcommand with its own arguments.
using CliCommand = std::variant<cli_command::Extract, cli_command::Normalize, cli_command::Inspect,
                                cli_command::Svg, cli_command::Health, cli_command::Install>;

// The parsed command line.
struct Cli {
  CliCommand command;
};

// Parse `argv` into `cli`. Returns the status to exit with when parsing ends
// the process (help, version, usage errors), nothing to go on.
std::optional<int> parse_cli(int argc, const char* const* argv, Cli& cli);

// Dispatch the parsed command; returns the exit status.
int run(const Cli& cli);

}  // namespace pinloom
