#include "extract/rank_candidates.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "extract/chip_context.h"
#include "platform/text.h"

namespace pinloom {

namespace {

// Keywords of one kind of document and what its name does to the rank.
struct KeywordRow {
  std::span<const std::string_view> keywords;
  int adjustment;
};

}  // namespace

constexpr std::string_view k_datasheet[] = {"data-sheet", "datasheet"};
constexpr std::string_view k_pinout[] = {
    "package-diagrams", "package-diagram", "pinout",      "pin-out",
    "hardware-checklist", "hwchecklist", "package-information", "pkg-info"};
constexpr std::string_view k_hardware[] = {"hardware", "guideline"};
constexpr std::string_view k_original[] = {"original"};
constexpr std::string_view k_module[] = {"module"};
constexpr std::string_view k_module_series[] = {"wroom", "wrover"};
constexpr std::string_view k_marketing[] = {"brief", "ti-applies", "terms-of-use"};
constexpr std::string_view k_side_documents[] = {
    "application-note", "an-",          "errata",         "trm",
    "reference-manual", "user-guide",   "user-manual",    "selector-guide",
    "shield",           "flat-panel",   "white-good",     "application-guide",
    "led-controllers",  "pwm-click",    "reel-pack",      "get-diagram",
    "check-to-add"};

constexpr KeywordRow k_rows[] = {
    {k_datasheet, -200},     {k_pinout, -150},         {k_hardware, -100},
    {k_original, -50},       {k_module, -40},          {k_module_series, -30},
    {k_marketing, +100},     {k_side_documents, +50},
};

int candidate_name_score(std::string_view file_name) {
  if (!is_valid_utf8(file_name)) return 0;
  const std::string lower = to_lower(file_name);
  int score = 0;
  for (const KeywordRow& row : k_rows) {
    const bool hit = std::any_of(row.keywords.begin(), row.keywords.end(), [&](std::string_view k) {
      return lower.find(k) != std::string::npos;
    });
    if (hit) score += row.adjustment;
  }
  return score;
}

// True when the extension, the text after the last dot, is exactly "pdf". A
// name whose only dot is its first character (".pdf") has no extension.
static bool has_pdf_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "pdf";
}

// The components of a POSIX path: the root, then the names between
// separators. Repeated separators and "." components say nothing about which
// file is meant, except a leading "." of a relative path.
static std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') parts.push_back("/");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && (part != "." || start == 0)) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string& x = a.native();
  const std::string& y = b.native();
  return x == y || path_components(x) == path_components(y);
}

std::vector<std::filesystem::path> rank_candidate_pdfs(const ChipContext& ctx) {
  struct Candidate {
    std::filesystem::path path;
    int score;
  };
  std::vector<Candidate> candidates;

  std::error_code ec;
  std::filesystem::directory_iterator it(ctx.chip_dir, ec);
  // A listing error part-way leaves the iterator unusable, so what was read
  // so far is all there is.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    const std::string name = path.filename().native();
    if (!has_pdf_extension(name)) continue;
    if (same_path(path, ctx.pdf)) continue;
    candidates.push_back({path, candidate_name_score(name)});
  }

  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  std::vector<std::filesystem::path> ranked;
  for (std::size_t i = 0; i < candidates.size() && i < 5; ++i) {
    ranked.push_back(std::move(candidates[i].path));
  }
  return ranked;
}

}  // namespace pinloom
