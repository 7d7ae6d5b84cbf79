#include "cli/console.h"

#include <gtest/gtest.h>

namespace pinloom {

TEST(StripAnsi, RemovesCsiSequencesOnly) {
  const struct { const char* in; const char* want; } cases[] = {
      {"a\x1b[1;31mb\x1b[0mc", "abc"},
      {"\x1b" "x", "\x1b" "x"},  // ESC without '[' stays
      {"tail\x1b[3", "tail"},     // unfinished sequence is dropped
      {"\x1b[", ""},
      {"no escapes — ×", "no escapes — ×"},
      {"\x1b\x1b[m[31mred", "red"},  // removing one sequence must not join another
      {"\x1b\x1b[mx", "\x1bx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(strip_ansi(c.in), c.want);
  }
}

TEST(Printers, PlainLinesWhenNotATerminal) {
  // GoogleTest captures through a file, so the streams are not terminals here.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  print_ok("done \x1b[1;31mred\x1b[0m");
  print_progress("  tried a:b → 404");
  print_error("bad");
  print_warn("careful");
  print_hint("try this");
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "OK: done red\n  tried a:b → 404\n");
  EXPECT_EQ(err, "ERROR: bad\nWARN: careful\nHint: try this\n");
}

}  // namespace pinloom
