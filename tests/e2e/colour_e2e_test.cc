// Colour on a terminal, and NO_COLOR, through the built binary on a pseudo
// terminal.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

TEST(Colour, NoColorTurnsItOffOnEveryStream) {
  ScopedTempDir dir("colour");
  const fs::path home = dir.path();
  const std::string skill = (home / ".claude" / "skills" / "korvane-pinloom" / "SKILL.md").string();
  // `install` writes an OK: line on standard output, or without HOME an
  // ERROR: line on standard error.
  const std::string ok_plain = "OK: installed SKILL.md → " + skill + "\r\n";
  const std::string ok_colour = "\x1b[32m\x1b[1mOK:\x1b[0m installed SKILL.md → " + skill + "\r\n";
  const std::string error_plain = "ERROR: HOME not set\r\n";
  const std::string error_colour = "\x1b[31m\x1b[1mERROR:\x1b[0m HOME not set\r\n";
  const struct {
    const char* name;
    std::vector<std::string> env;
    bool colour;
  } cases[] = {
      {"unset", {}, true},
      {"empty", {"NO_COLOR="}, true},
      {"1", {"NO_COLOR=1"}, false},
      {"any text", {"NO_COLOR=false"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> with_home = c.env;
    with_home.push_back("HOME=" + home.string());
    auto ok = run_pinloom({"install"}, RunOptions{.env = with_home, .terminal = true});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, c.colour ? ok_colour : ok_plain);

    auto error = run_pinloom({"install"}, RunOptions{.env = c.env, .terminal = true});
    EXPECT_EQ(error.status, 1) << error.err;
    EXPECT_EQ(error.out, c.colour ? error_colour : error_plain);
  }
}

}  // namespace
}  // namespace pinloom
