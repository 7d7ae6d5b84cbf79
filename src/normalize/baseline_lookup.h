#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pinloom {

// A candidate KiCad standard footprint: library nickname and footprint name.
struct FootprintCandidate {
  std::string library;
  std::string footprint;
};

// One probe of one candidate; `status` is "200", another code in decimal, or
// "err:" followed by the transport failure.
struct LookupAttempt {
  std::string library;
  std::string footprint;
  std::string status;
};

// The footprint the service knows.
struct BaselineMatch {
  std::string library;
  std::string footprint;
  std::string source = "padvault-stdlib";
};

// The outcome of probing the candidates of one package string.
struct BaselineLookup {
  std::string input;
  std::vector<LookupAttempt> attempts;
  std::optional<BaselineMatch> matched;
};

// Ordered, repeat-free candidates for `package`, with `hint` joined by " | ".
std::vector<FootprintCandidate> package_candidates(std::string_view package,
                                                   const std::optional<std::string>& hint);

// The pin count after the first occurrence of `keyword` in `query`.
std::optional<std::uint32_t> pin_count_after(std::string_view query, std::string_view keyword);

// The first plausible body size in `query`, as "{}x{}mm".
std::optional<std::string> body_size_token(std::string_view query);

// Probe one URL and classify the outcome as a status text ("200", "404", "err:...").
using ProbeFn = std::function<std::string(const std::string& url)>;

// The probe used in production: GET with a 4-second limit, body never read.
std::string probe_url(const std::string& url);

// Probe the candidates of `package` against the service at `base_url` in order,
// stopping at the first "200". Never fails.
BaselineLookup lookup_stdlib_footprint(const std::string& base_url, std::string_view package,
                                       const std::optional<std::string>& hint,
                                       const ProbeFn& probe = probe_url);

}  // namespace pinloom
