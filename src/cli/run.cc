#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "extract/cache.h"
#include "normalize/baseline_lookup.h"
#include "normalize/library_service.h"

#include <exception>
#include <new>
#include <type_traits>

namespace pinloom {

static int dispatch(const CliCommand& command) {
  return std::visit(
      [](const auto& command) -> int {
        using T = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<T, cli_command::Extract>) {
          return run_extract(command, padvault_base_url());
        } else if constexpr (std::is_same_v<T, cli_command::Normalize>) {
          return run_normalize(command, padvault_base_url(), kicad_library_from_environment());
        } else if constexpr (std::is_same_v<T, cli_command::Inspect>) {
          return run_inspect(command.chip_dir);
        } else if constexpr (std::is_same_v<T, cli_command::Svg>) {
          return run_svg(command.chip_dir, padvault_base_url(),
                         std::chrono::seconds(command.lock_wait_seconds.value_or(k_default_lock_wait.count())));
        } else if constexpr (std::is_same_v<T, cli_command::Health>) {
          return run_health(padvault_base_url());
        } else if constexpr (std::is_same_v<T, cli_command::Batch>) {
          return run_batch(command);
        } else {
          return run_install();
        }
      },
      command);
}

int run(const Cli& cli) {
  // Our code throws nothing, but the libraries beneath it can (an allocation
  // that fails, above all). Whatever escapes still ends as a line and the
  // command's failure status, never as an abort.
  const int failure = std::holds_alternative<cli_command::Extract>(cli.command) ? 3 : 1;
  try {
    return dispatch(cli.command);
  } catch (const std::bad_alloc&) {
    print_error("out of memory");
  } catch (const std::exception& e) {
    print_error(std::string("internal error: ") + e.what());
  } catch (...) {
    print_error("internal error");
  }
  return failure;
}

}  // namespace pinloom
