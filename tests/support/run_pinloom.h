#pragma once

// Runs the built `pinloom` binary as a user would and captures what it printed.
//
//   auto r = pinloom::run_pinloom({"extract", chip.string(), "--json-only"});
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(r.out, "OK: ...\n");
//
// Without an environment of its own in `options`, the child inherits the
// test's, so a FakeClaude in scope is the `claude` it runs. KICAD6_FOOTPRINT_DIR
// is the test's choice, never the machine's: every test binary linking this
// helper starts with it naming a folder that does not exist, so that each
// library lookup of a child goes to the padvault stub (KiCad's library is
// installed on every test machine); a ScopedKicadLibrary picks another.

#include <string>
#include <vector>

#include "support/run_program.h"

namespace pinloom {

// The KICAD6_FOOTPRINT_DIR of children started outside a ScopedKicadLibrary.
inline constexpr const char* k_no_kicad_library = "/nonexistent/pinloom-tests/kicad-footprints";

// Point KICAD6_FOOTPRINT_DIR, and so every child's library, at `dir` while in scope.
class ScopedKicadLibrary {
 public:
  explicit ScopedKicadLibrary(std::string dir);
  ~ScopedKicadLibrary();
  ScopedKicadLibrary(const ScopedKicadLibrary&) = delete;
  ScopedKicadLibrary& operator=(const ScopedKicadLibrary&) = delete;

 private:
  std::string m_previous;
};

// Start PINLOOM_TEST_PINLOOM_BIN (by its path, whatever PATH says) with `args`.
StartedProgram start_pinloom(const std::vector<std::string>& args, const RunOptions& options = {});

// start_pinloom, then wait.
ProgramRun run_pinloom(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace pinloom
