#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace pinloom {

struct BaselineLookup;
struct ChipContext;
struct FootprintPass;
struct SymbolPass;

// Write `value` with sorted keys, two-space indentation and one trailing
// newline to `path` ("writing {}" on failure).
Result<void> write_json_file(const std::filesystem::path& path, const nlohmann::json& value);

// The symbol file's object.
nlohmann::json build_symbol_object(const ChipContext& ctx, const SymbolPass& symbol);

// Parameters for drawing a 3D model of the chip.
struct Chip3d {
  std::optional<double> ball_diameter_mm;
  std::string body_color = "#333333";
  double body_depth_mm = 0.0;
  double body_height_mm = 0.0;
  double body_width_mm = 0.0;
  double corner_chamfer_mm = 0.0;
  std::optional<double> ep_depth_mm;
  std::optional<double> ep_width_mm;
  bool has_ep = false;
  std::string lead_color;
  std::uint32_t lead_count = 0;
  double lead_length_mm = 0.0;
  double lead_pitch_mm = 0.0;
  std::string lead_shape;
  double lead_span_mm = 0.0;
  double lead_width_mm = 0.0;
  std::string package_family;
  std::string pin1_indicator;
  std::optional<double> pin_diameter_mm;
  std::optional<double> pin_length_below_body_mm;
  double standoff_height_mm = 0.0;
  std::string structural_type;
};

// The 3D parameters of the footprint pass's package.
Chip3d chip_3d_record(const FootprintPass& fp);

// `chip` as the footprint file's "chip_3d" object; optional values are left out.
nlohmann::json chip_3d_object(const Chip3d& chip);

// The footprint file's object; `lookup` absent leaves out kicad_baseline and
// package_outline_source.
nlohmann::json build_footprint_object(const ChipContext& ctx, const SymbolPass& symbol,
                                      const FootprintPass& fp,
                                      const std::optional<BaselineLookup>& lookup);

// The provenance file's object.
Result<nlohmann::json> build_provenance_object(const ChipContext& ctx, const SymbolPass& symbol,
                                               const std::optional<FootprintPass>& fp,
                                               const std::optional<BaselineLookup>& lookup,
                                               const std::string& model);

// Write the symbol, footprint (when `fp` is given) and provenance files, in
// that order, stopping at the first error.
Result<void> emit_outputs(const ChipContext& ctx, const SymbolPass& symbol,
                          const std::optional<FootprintPass>& fp,
                          const std::optional<BaselineLookup>& lookup, const std::string& model);

// The symbol pass's review entries followed by the footprint pass's.
std::vector<nlohmann::json> merge_review_required(const SymbolPass& symbol,
                                                  const std::optional<FootprintPass>& fp);

// "{mpn} — {n} pins, package {} ({} pads), {}, groups: {}, review_required: {}".
std::string summary_line(const ChipContext& ctx, const SymbolPass& symbol,
                         const std::optional<FootprintPass>& fp,
                         const std::optional<BaselineLookup>& lookup);

}  // namespace pinloom
