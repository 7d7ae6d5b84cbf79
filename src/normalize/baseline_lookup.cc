#include "normalize/baseline_lookup.h"

#include <chrono>
#include <set>

#include "normalize/candidate_guard.h"
#include "normalize/kicad_library.h"
#include "normalize/library_service.h"
#include "normalize/lookup_query.h"
#include "platform/http.h"
#include "platform/text.h"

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

// Compare a local match with our land pattern. A disagreement is recorded
// as a rejected attempt and a mismatch, and ends the search: the library's
// best footprint for the package does not fit what the datasheet describes,
// and a worse-ranked one is no better evidence. True when the match stands.
static bool pads_agree(const LookupSources& sources, const std::filesystem::path& file, BaselineLookup& lookup) {
  if (!sources.pad_check) return true;
  auto disagreement = sources.pad_check(file);
  if (!disagreement) return true;
  LookupAttempt& attempt = lookup.attempts.back();
  attempt.status = std::string(k_status_rejected) + "land pattern: " + *disagreement;
  lookup.land_pattern_mismatches.push_back(LandPatternMismatch{attempt.library, attempt.footprint, *disagreement});
  return false;
}

// The starts of the names a closest match may have: "QFN-32", "VQFN-32", ...
static std::vector<std::string> closest_heads(const PackageQuery& q) {
  std::vector<std::string> heads;
  if (!q.pins) return heads;
  for (const FamilyWord* w : q.families)
    for (auto prefix : w->family->prefixes) heads.push_back(std::string(prefix) + "-" + std::to_string(*q.pins));
  return heads;
}

static bool starts_like(std::string_view name, const std::vector<std::string>& heads) {
  for (const auto& head : heads) {
    if (name.compare(0, head.size(), head) != 0) continue;
    const char next = name.size() > head.size() ? name[head.size()] : '_';
    if (next == '-' || next == '_' || next == 'W') return true;
  }
  return false;
}

// Search the local library. Fails, before any attempt is recorded, when a
// folder the package needs cannot be listed.
static Result<void> search_local(const PackageQuery& q, const LookupSources& sources, BaselineLookup& lookup) {
  // Of a listed folder only the names starting like the package's families
  // with its pin count are kept: a folder holds hundreds.
  const std::vector<std::string> heads = closest_heads(q);
  LibraryIndex index(*sources.library.root, [&heads](std::string_view name) { return starts_like(name, heads); });

  std::set<std::string> folders;
  for (const auto& c : lookup.candidates) folders.insert(c.library);
  for (const FamilyWord* w : q.families)
    for (auto library : w->family->libraries) folders.insert(std::string(library));
  for (const auto& folder : folders) {
    if (auto there = index.check(folder); !there) return fail(there.error());
  }

  std::set<std::string> tried;
  for (const auto& c : lookup.candidates) {
    tried.insert(c.library + ":" + c.footprint);
    if (auto reason = contradiction(q, describe_candidate(c.library, c.footprint))) {
      lookup.attempts.push_back({c.library, c.footprint, k_status_rejected + *reason});
      continue;
    }
    if (!index.has_file(c.library, c.footprint)) {
      lookup.attempts.push_back({c.library, c.footprint, k_status_local_absent});
      continue;
    }
    lookup.attempts.push_back({c.library, c.footprint, k_status_local_found});
    const auto file = index.file(c.library, c.footprint);
    if (pads_agree(sources, file, lookup)) {
      lookup.matched = BaselineMatch{c.library, c.footprint, "padvault-stdlib", k_found_in_kicad_library, false, file};
    }
    return {};
  }

  // No named candidate exists: the library's footprint closest to the
  // package's parameters, among its families' folders.
  if (heads.empty()) return {};
  std::set<std::string> family_folders;
  for (const FamilyWord* w : q.families)
    for (auto library : w->family->libraries) family_folders.insert(std::string(library));
  std::vector<LibraryEntry> entries;
  for (const auto& folder : family_folders) {
    if (auto loaded = index.load(folder); !loaded) return fail(loaded.error());
    for (const auto& name : index.footprints(folder)) {
      if (starts_like(name, heads)) entries.push_back({folder, name});
    }
  }
  for (const LibraryEntry& e : rank_closest(q, entries)) {
    if (tried.count(e.library + ":" + e.footprint)) continue;
    lookup.attempts.push_back({e.library, e.footprint, k_status_local_closest});
    const auto file = index.file(e.library, e.footprint);
    if (pads_agree(sources, file, lookup)) {
      lookup.matched = BaselineMatch{e.library, e.footprint, "padvault-stdlib", k_found_in_kicad_library, true, file};
    }
    break;
  }
  return {};
}

static void search_service(const PackageQuery& q, const LookupSources& sources, BaselineLookup& lookup) {
  for (const auto& c : lookup.candidates) {
    if (auto reason = contradiction(q, describe_candidate(c.library, c.footprint))) {
      lookup.attempts.push_back({c.library, c.footprint, k_status_rejected + *reason});
      continue;
    }
    std::string status = sources.probe(footprint_svg_url(sources.base_url, c.library, c.footprint));
    const bool found = status == "200";
    lookup.attempts.push_back(LookupAttempt{c.library, c.footprint, std::move(status)});
    if (found) {
      lookup.matched = BaselineMatch{c.library, c.footprint, "padvault-stdlib", k_found_in_padvault, false, {}};
      return;
    }
  }
}

BaselineLookup lookup_footprint(std::string_view package, const std::optional<std::string>& hint,
                                const PackageFacts& facts, const LookupSources& sources) {
  BaselineLookup lookup;
  lookup.input = std::string(package);
  const PackageQuery q = lookup_query(package, hint, facts);
  lookup.candidates = query_candidates(q, package, hint);

  if (sources.library.searched) {
    if (sources.library.root) {
      lookup.search.library_dir = sources.library.root;
      auto searched = search_local(q, sources, lookup);
      if (searched) {
        lookup.search.searched = k_found_in_kicad_library;
        return lookup;
      }
      lookup.attempts.clear();
      lookup.land_pattern_mismatches.clear();
      lookup.search.fallback = searched.error().message;
    } else {
      lookup.search.fallback = sources.library.unusable;
    }
  }
  lookup.search.searched = k_found_in_padvault;
  search_service(q, sources, lookup);
  return lookup;
}

BaselineLookup lookup_stdlib_footprint(const std::string& base_url, std::string_view package,
                                       const std::optional<std::string>& hint, const ProbeFn& probe) {
  LookupSources sources;
  sources.base_url = base_url;
  sources.probe = probe;
  return lookup_footprint(package, hint, PackageFacts{}, sources);
}

nlohmann::json lookup_to_json(const BaselineLookup& lookup) {
  using json = nlohmann::json;
  json out = json::object();
  out["input"] = utf8_lossy(lookup.input);
  json candidates = json::array();
  for (const auto& c : lookup.candidates) {
    candidates.push_back({{"library", c.library}, {"footprint", c.footprint}, {"origin", c.origin}});
  }
  out["candidates"] = std::move(candidates);
  json attempts = json::array();
  for (const auto& a : lookup.attempts) {
    attempts.push_back({{"library", a.library}, {"footprint", a.footprint}, {"status", utf8_lossy(a.status)}});
  }
  out["attempts"] = std::move(attempts);
  if (lookup.matched) {
    const BaselineMatch& m = *lookup.matched;
    json match = {{"library", m.library},   {"footprint", m.footprint},
                  {"source", m.source},     {"found_in", m.found_in},
                  {"how", m.closest ? "closest" : "exact"}};
    match["file"] = m.file ? json(path_display(*m.file)) : json(nullptr);
    out["match"] = std::move(match);
  } else {
    out["match"] = nullptr;
  }
  json search = json::object();
  search["searched"] = lookup.search.searched;
  search["library_dir"] = lookup.search.library_dir ? json(path_display(*lookup.search.library_dir)) : json(nullptr);
  search["fallback"] = lookup.search.fallback ? json(utf8_lossy(*lookup.search.fallback)) : json(nullptr);
  out["library_search"] = std::move(search);
  json mismatches = json::array();
  for (const auto& m : lookup.land_pattern_mismatches) {
    mismatches.push_back({{"library", m.library}, {"footprint", m.footprint}, {"reason", m.reason}});
  }
  out["land_pattern_mismatches"] = std::move(mismatches);
  return out;
}

}  // namespace pinloom
