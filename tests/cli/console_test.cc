#include "cli/console.h"

#include <gtest/gtest.h>

#include "support/captured_output.h"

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

TEST(FitToColumns, CutsByCharactersAndMarksTheCut) {
  const struct {
    const char* in;
    std::size_t columns;
    const char* want;
  } cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdef", 5, "abcd…"},
      {"a · b · c", 5, "a · …"},  // the middle dots are one column each
      {"abc", 1, "…"},
      {"abcdef", 0, "abcdef"},  // width unknown
      {"", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " in " + std::to_string(c.columns));
    EXPECT_EQ(fit_to_columns(c.in, c.columns), c.want);
  }
}

TEST(Printers, PlainLinesWhenNotATerminal) {
  // The capture goes through files, so the streams are not terminals here.
  CapturedOutput capture;
  print_ok("done \x1b[1;31mred\x1b[0m");
  print_progress("  tried a:b → 404");
  print_error("bad");
  print_warn("careful");
  print_hint("try this");
  const auto printed = capture.stop();
  EXPECT_EQ(printed.out, "OK: done red\n  tried a:b → 404\n");
  EXPECT_EQ(printed.err, "ERROR: bad\nWARN: careful\nHint: try this\n");
}

TEST(EscapeControls, MakesEveryControlCharacterVisible) {
  const struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"plain text and UTF-8 stay", "VSSOP-10 — 3×3 mm\tok", "VSSOP-10 — 3×3 mm\tok"},
      {"newline and carriage return", "a\nOK: fake\rb", "a\\nOK: fake\\rb"},
      {"NUL, BEL and DEL", std::string("a\0b\x07\x7f", 5), "a\\x00b\\x07\\x7f"},
      {"lone ESC of an OSC sequence", "\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"C1 control characters", "a\xc2\x9b" "31mb\xc2\x85", "a\\u009b31mb\\u0085"},
      {"bytes that are not UTF-8", "a\x9b\xff" "b", "a\\x9b\\xffb"},
      {"U+00A0 is not a control", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escape_controls(c.in), c.want);
  }
}

TEST(Printers, TextFromOutsideCannotStartALineOfItsOwn) {
  CapturedOutput capture;
  print_ok("package QFN\nOK: fake\x1b]8;;http://x\x1b\\");
  print_progress("  → group \x1b[2J\rERROR: forged");
  print_error(std::string("exited: \0\nWARN: x", 17));
  const auto printed = capture.stop();
  EXPECT_EQ(printed.out, "OK: package QFN\\nOK: fake\\x1b]8;;http://x\\x1b\\\n  → group \\rERROR: forged\n");
  EXPECT_EQ(printed.err, "ERROR: exited: \\x00\\nWARN: x\n");
}

}  // namespace pinloom
