// `pinloom install`: put the skill document where the AI client looks for
// per-user skills, so agents learn how to call pinloom.

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/skill_text.h"
#include "platform/fs.h"
#include "platform/text.h"

#include <cstdlib>
#include <filesystem>

namespace pinloom {

int run_install() {
  const char* home = std::getenv("HOME");
  // An empty HOME would put the skill under the current directory, where the
  // client never looks; treat it like a missing one.
  if (home == nullptr || *home == '\0' || !is_valid_utf8(home)) {
    print_error("HOME not set");
    return 1;
  }
  const std::filesystem::path dir =
      std::filesystem::path(home) / ".claude" / "skills" / "korvane-pinloom";
  if (auto made = create_dirs(dir); !made) {
    print_error("creating skill dir: " + made.error().message);
    return 1;
  }
  const std::filesystem::path file = dir / "SKILL.md";
  if (auto written = write_file(file, k_skill_text); !written) {
    print_error("writing SKILL.md: " + written.error().message);
    return 1;
  }
  print_ok("installed SKILL.md → " + file.string());
  return 0;
}

}  // namespace pinloom
