#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
  // Seconds one model call may take; absent: the runner's default.
  std::optional<std::uint32_t> timeout_seconds;
  // Seconds to wait for another run on the same output directory; absent:
  // the default wait.
  std::optional<std::uint32_t> lock_wait_seconds;
};

namespace cli_command {
using Extract = ExtractArgs;
struct Normalize {
  std::string package;
  bool json = false;
};
struct Inspect {
  std::filesystem::path chip_dir;
};
struct Svg {
  std::filesystem::path chip_dir;
  std::optional<std::uint32_t> lock_wait_seconds;
};
struct Health {};
struct Install {};
// One of `count` disjoint parts of a library; `index` counts from 1.
struct Shard {
  std::uint32_t index = 1;
  std::uint32_t count = 1;
};
struct Batch {
  std::filesystem::path library_dir;
  std::uint32_t jobs = 4;
  bool force = false;
  std::string model = k_default_model;
  std::optional<Shard> shard;
  bool json_only = false;
};
}  // namespace cli_command

// The chosen subcommand with its own arguments.
using CliCommand = std::variant<cli_command::Extract, cli_command::Normalize, cli_command::Inspect,
                                cli_command::Svg, cli_command::Health, cli_command::Install, cli_command::Batch>;

// The parsed command line.
struct Cli {
  CliCommand command;
};

// Parse `argv` into `cli`. Returns the status to exit with when parsing ends
// the process (help, version, usage errors), nothing to go on.
std::optional<int> parse_cli(int argc, const char* const* argv, Cli& cli);

// "K/N" with 1 <= K <= N <= 10000, both plain decimal numbers; nothing
// otherwise.
std::optional<cli_command::Shard> parse_shard(std::string_view text);

// Dispatch the parsed command; returns the exit status.
int run(const Cli& cli);

}  // namespace pinloom
