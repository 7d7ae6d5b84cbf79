#pragma once

// Reading a JSON file a run should have written.

#include <filesystem>

#include <nlohmann/json.hpp>

namespace pinloom {

// The parsed content of `path`; a missing or unparsable file fails the
// current test (non-fatally) and gives null.
nlohmann::json read_json_file(const std::filesystem::path& path);

}  // namespace pinloom
