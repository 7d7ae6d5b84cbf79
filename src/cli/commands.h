#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace pinloom {

struct ExtractArgs;
struct KicadLibrary;
namespace cli_command {
struct Batch;
struct Normalize;
}

// Command handlers; each returns the process exit status and lets no failure
// escape. `base_url` is the padvault origin (the build's constant in production).

int run_extract(const ExtractArgs& args, const std::string& base_url);
// `library` is the local KiCad library to search first.
int run_normalize(const cli_command::Normalize& args, const std::string& base_url, const KicadLibrary& library);
int run_inspect(const std::filesystem::path& chip_dir);
// `lock_wait`: how long `svg` waits for a run on the same directory.
int run_svg(const std::filesystem::path& chip_dir, const std::string& base_url, std::chrono::seconds lock_wait);
int run_health(const std::string& base_url);
int run_install();
// Extract every chip directory of a library; 0, 2 or 3 by the worst chip, 1
// when the batch cannot start, 128 + the signal when it was interrupted.
int run_batch(const cli_command::Batch& args);

// The local KiCad footprint library as KICAD6_FOOTPRINT_DIR and the
// standard location describe it.
KicadLibrary kicad_library_from_environment();

}  // namespace pinloom
