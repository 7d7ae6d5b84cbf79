#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pinloom {

struct BaselineMatch;
struct ChipContext;
struct FootprintPass;

// The tool's own footprint drawing as an SVG document; byte-identical for
// identical inputs.
std::string render_footprint_svg(std::string_view mpn, const FootprintPass& fp);

// The drawings that were written.
struct DrawingPaths {
  std::optional<std::filesystem::path> pinloom;
  std::optional<std::filesystem::path> pcbnew;
};

// Write the own drawing, its authoritative copy and, with a `match`, the
// library's drawing fetched from `base_url`. Never fails; a problem leaves the
// path absent.
DrawingPaths write_footprint_drawings(const ChipContext& ctx, const FootprintPass& fp,
                                      const std::optional<BaselineMatch>& match,
                                      const std::string& base_url);

}  // namespace pinloom
