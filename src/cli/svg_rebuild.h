#pragma once

// The `svg` command's pure step: the drawing inputs rebuilt from a footprint
// file already on disk. Private to src/cli.

#include <optional>

#include <nlohmann/json.hpp>

#include "extract/footprint_pass.h"
#include "normalize/baseline_lookup.h"

namespace pinloom {

// What the drawing stage needs from a footprint file.
struct SvgInputs {
  FootprintPass footprint;
  std::optional<BaselineMatch> match;
};

// Rebuild the footprint record and the library match from the parsed
// footprint file `doc`. A value of the wrong type counts as missing, and a
// `doc` that is not an object gives every default. Pass the document by
// move when it is not needed afterwards: its members are taken, not copied.
SvgInputs rebuild_svg_inputs(nlohmann::json doc);

}  // namespace pinloom
