#include "normalize/baseline_lookup.h"

#include <chrono>

#include "platform/http.h"

namespace pinloom {

// The service is probed once per candidate; a slow answer must not hold the
// whole lookup, so each request gets its own short limit.
static constexpr std::chrono::seconds k_probe_timeout{4};

std::string probe_url(const std::string& url) {
  auto response = http_get(url, k_probe_timeout, HttpBody::discard);
  if (!response) return "err:" + response.error().message;
  if (response->status == 200) return "200";
  return std::to_string(response->status);
}

BaselineLookup lookup_stdlib_footprint(const std::string& base_url, std::string_view package,
                                       const std::optional<std::string>& hint,
                                       const ProbeFn& probe) {
  BaselineLookup lookup;
  lookup.input = std::string(package);
  for (auto& candidate : package_candidates(package, hint)) {
    // Candidate names are built from fixed text plus digits and dots only, so
    // they go into the path as they are.
    const std::string url =
        base_url + "/fp/export/svg/" + candidate.library + "/" + candidate.footprint;
    std::string status = probe(url);
    const bool found = status == "200";
    lookup.attempts.push_back(LookupAttempt{candidate.library, candidate.footprint, std::move(status)});
    if (found) {
      lookup.matched = BaselineMatch{candidate.library, candidate.footprint, "padvault-stdlib"};
      break;
    }
  }
  return lookup;
}

}  // namespace pinloom
