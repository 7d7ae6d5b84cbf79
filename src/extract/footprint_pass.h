#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace pinloom {

struct ChipContext;
struct Pin;
struct SymbolPass;

// The package body as read from the mechanical drawing.
struct BodyDims {
  double x = 0.0;
  double y = 0.0;
  std::optional<double> thickness_max;
  std::uint32_t source_page = 0;
  std::string figure_label;
};

// The footprint pass's record: the model's answer, also the cached
// "claude-footprint-response.json".
struct FootprintPass {
  std::string package_name;
  bool is_standard_jedec = false;
  std::uint32_t package_name_source_page = 0;
  std::uint32_t padCount = 0;
  BodyDims bodyDimensions;
  nlohmann::json leadDimensions;             // any JSON value, null included
  std::optional<nlohmann::json> mechanical;  // a JSON null reads as absent
  nlohmann::json padDescriptions = nlohmann::json::object();
  nlohmann::json symbolPinMap = nlohmann::json::object();
  std::vector<nlohmann::json> review_required;
};

// Run the footprint pass against the symbol's pins: at most two model calls.
Result<FootprintPass> footprint_pass(const ChipContext& ctx, const std::string& model,
                                     const SymbolPass& symbol);

// The pin map given to the model: [{"name": ..., "number": ...}, ...] or [].
std::string pin_map_text(const std::vector<Pin>& pins);

// The prompt of the first footprint call.
std::string footprint_prompt(const ChipContext& ctx, const std::vector<Pin>& pins);

// Check a parsed answer against the symbol's pins; prints the two warnings.
std::optional<std::string> validate_footprint_answer(const nlohmann::json& answer,
                                                     const std::vector<Pin>& pins);

// Read a parsed value as a FootprintPass.
Result<FootprintPass> read_footprint_pass(const nlohmann::json& value);

// Serialise the record as written to the cache (declared order, x/y as floats).
std::string footprint_cache_text(const FootprintPass& pass);

// Write "claude-footprint-response.json" in the cache directory.
Result<void> write_footprint_cache(const ChipContext& ctx, const FootprintPass& pass);

}  // namespace pinloom
