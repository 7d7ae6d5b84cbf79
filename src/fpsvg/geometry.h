#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pinloom {

struct FootprintPass;

// Kind of package, decided from the package name alone. The ordinals are
// fixed; the names are written as `package_family`.
enum class PackageFamily : int {
  qfn = 0,
  dual_side = 1,
  sot = 2,
  bga = 3,
  lga = 4,
  dip = 5,
  module = 6,
  discrete = 7,
  connector = 8,
  unknown = 9,
};

// "qfn", "dual_side", ... "unknown".
const char* family_name(PackageFamily family);

// Classify `package_name` by the first keyword it contains after full Unicode
// upper-casing.
PackageFamily classify_package_family(std::string_view package_name);

// One generated pad: number, centre and extent in mm, body-centred, y down.
struct RawPad {
  std::string number;
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
};

// Largest `padCount` the counted layouts (quad, dual row, SOT, DIP, single
// row) will place. The count is the model's answer and may be anything up to
// 2^32 - 1; the biggest real packages (socketed CPU land grids) stay below
// 8,000 contacts and leaded or leadless counted packages below a few hundred,
// so a larger count is a misreading and gets no pads rather than billions of
// them.
inline constexpr std::uint32_t k_max_counted_pads = 10000;

// The approximate land pattern of `fp`, in generator order. Empty when there
// is nothing to place, including a counted layout above `k_max_counted_pads`
// and a layout whose positions or sizes would not be finite.
std::vector<RawPad> generate_raw_pads(const FootprintPass& fp);

// A drilled hole of a through-hole pad.
struct Drill {
  std::string shape = "circle";
  double diameter = 0.0;
};

// One classified pad of the footprint file.
struct Pad {
  std::string number;
  std::optional<std::string> name;
  std::optional<std::string> function;
  std::string type;
  std::string shape;
  std::array<double, 2> at{};
  std::array<double, 2> size{};
  std::optional<double> corner_radius;
  std::array<std::string, 3> layers;
  std::optional<Drill> drill;
  bool is_ep = false;
  std::optional<double> annular_ring;
  std::vector<std::string> flags;
};

// The side of the body a pad lies on.
struct LeadAnnotation {
  std::string number;
  std::string name;
  std::string function;
  std::string side;
};

// round(v * 1000) / 1000 with halves away from zero.
double round3(double v);

// The pitch used for rounding and fine-pitch decisions; 0 when unknown.
double effective_pitch(PackageFamily family, const nlohmann::json& lead_dimensions);

// True only for the centre pad of a `qfn` layout.
bool is_exposed_pad(std::string_view number, std::uint32_t pad_count, PackageFamily family);

// "left", "right", "top" or "bottom".
std::string pad_side(PackageFamily family, double x, double y, double bx, double by);

// One classified pad per raw pad, in generator order.
std::vector<Pad> synthesize_pads(const FootprintPass& fp);

// One annotation per raw pad, sorted by side.
std::vector<LeadAnnotation> annotate_leads(const FootprintPass& fp);

}  // namespace pinloom
