// `pinloom health`: can a run work here? Each check prints what it found and,
// when something is missing, how to fix it. An ERROR: line means a run cannot
// work (no client, or a client that is not logged in) and the exit status is
// 1; a WARN: line means a run works with less (no page counts without
// pdfinfo, packages resolved through the service alone without KiCad's
// library, no standard footprints without either).

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/health_checks.h"
#include "normalize/baseline_lookup.h"
#include "normalize/library_service.h"
#include "platform/http.h"
#include "platform/subprocess.h"

#include <chrono>
#include <cstdlib>
#include <vector>

namespace pinloom {

static constexpr std::chrono::seconds k_health_timeout{3};

namespace {
// What the checks may need to know about this build.
struct HealthSetup {
  std::string base_url;  // the padvault origin
};
}  // namespace

// One check of what a run needs; it may report several lines.
using HealthCheck = std::vector<HealthLine> (*)(const HealthSetup& setup);

// The client, and whether it is logged in; neither costs a model call.
static std::vector<HealthLine> check_claude(const HealthSetup&) {
  HealthLine version = judge_claude_version(run_capture({"claude", "--version"}));
  if (version.level != HealthLevel::ok) return {version};
  const char* api_key = std::getenv("ANTHROPIC_API_KEY");
  const bool api_key_set = api_key != nullptr && *api_key != '\0';
  return {version, judge_claude_login(run_capture({"claude", "auth", "status"}), api_key_set)};
}

static std::vector<HealthLine> check_pdfinfo(const HealthSetup&) {
  return {judge_pdfinfo(run_capture({"pdfinfo", "-v"}))};
}

static std::vector<HealthLine> check_kicad_library(const HealthSetup&) {
  const KicadLibrary library = kicad_library_from_environment();
  if (!library.root) return {judge_kicad_library(library, nullptr)};
  const Result<KicadLibraryContents> contents = count_kicad_library(*library.root);
  return {judge_kicad_library(library, &contents)};
}

static std::vector<HealthLine> check_padvault(const HealthSetup& setup) {
  const std::string url = service_health_url(setup.base_url);
  return {judge_padvault(http_get(url, k_health_timeout, HttpBody::discard), url)};
}

// In the order they report. A new check is one more entry.
static constexpr HealthCheck k_checks[] = {&check_claude, &check_pdfinfo, &check_kicad_library, &check_padvault};

static void print_line(const HealthLine& line) {
  switch (line.level) {
    case HealthLevel::ok: print_ok(line.message); break;
    case HealthLevel::warn: print_warn(line.message); break;
    case HealthLevel::error: print_error(line.message); break;
  }
  if (!line.hint.empty()) print_hint(line.hint);
}

int run_health(const std::string& base_url) {
  const HealthSetup setup{base_url};
  bool ready = true;
  for (HealthCheck check : k_checks) {
    for (const HealthLine& line : check(setup)) {
      print_line(line);
      if (line.level == HealthLevel::error) ready = false;
    }
  }
  if (!ready) return 1;
  print_ok("pinloom ready");
  return 0;
}

}  // namespace pinloom
