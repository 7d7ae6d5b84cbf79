#include "support/run_pinloom.h"

#include <cstdlib>

namespace pinloom {

// Set before any test runs, for every process the tests start.
static const bool k_library_chosen = ::setenv("KICAD6_FOOTPRINT_DIR", k_no_kicad_library, 1) == 0;

ScopedKicadLibrary::ScopedKicadLibrary(std::string dir) {
  const char* previous = std::getenv("KICAD6_FOOTPRINT_DIR");
  m_previous = previous ? previous : k_no_kicad_library;
  ::setenv("KICAD6_FOOTPRINT_DIR", dir.c_str(), 1);
}

ScopedKicadLibrary::~ScopedKicadLibrary() { ::setenv("KICAD6_FOOTPRINT_DIR", m_previous.c_str(), 1); }

StartedProgram start_pinloom(const std::vector<std::string>& args, const RunOptions& options) {
  (void)k_library_chosen;
  std::vector<std::string> argv{PINLOOM_TEST_PINLOOM_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return start_program(argv, options);
}

ProgramRun run_pinloom(const std::vector<std::string>& args, const RunOptions& options) {
  return start_pinloom(args, options).wait();
}

}  // namespace pinloom
