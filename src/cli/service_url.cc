#include "cli/commands.h"

namespace pinloom {

const std::string& padvault_base_url() {
  static const std::string url = PINLOOM_PADVAULT_URL;
  return url;
}

}  // namespace pinloom
