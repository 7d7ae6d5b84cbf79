// `pinloom normalize PACKAGE`: resolve one package string against the library
// service and print what was tried. A debugging aid, so it always succeeds.

#include "cli/commands.h"
#include "cli/console.h"
#include "normalize/baseline_lookup.h"

namespace pinloom {

int run_normalize(const std::string& package, const std::string& base_url) {
  const BaselineLookup lookup = lookup_stdlib_footprint(base_url, package, std::nullopt);
  if (lookup.matched) {
    print_ok(package + " → " + lookup.matched->library + ":" + lookup.matched->footprint +
             " (padvault stdlib)");
    return 0;
  }
  print_warn(package + " → no padvault stdlib match (tried " +
             std::to_string(lookup.attempts.size()) + " libraries)");
  for (const auto& attempt : lookup.attempts) {
    print_progress("  tried " + attempt.library + ":" + attempt.footprint + " → " + attempt.status);
  }
  return 0;
}

}  // namespace pinloom
