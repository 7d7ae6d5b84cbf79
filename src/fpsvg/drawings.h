#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pinloom {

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

// Fetch the library's drawing of the matched footprint: its SVG text, or
// nothing when there is none to keep.
using LibraryDrawingFetch = std::function<std::optional<std::string>()>;

// Write the own drawing, its authoritative copy and, when `library_drawing`
// is given (a library footprint matched), the drawing it fetches; it is
// called once, after the own drawing is written. Never fails; a problem
// leaves the path absent.
DrawingPaths write_footprint_drawings(const ChipContext& ctx, const FootprintPass& fp,
                                      const LibraryDrawingFetch& library_drawing);

}  // namespace pinloom
