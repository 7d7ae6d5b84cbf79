#include "cli/commands.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/console.h"
#include "platform/fs.h"
#include "platform/json_io.h"
#include "platform/text.h"

namespace pinloom {

// The directory's name as the user wrote it: trailing separators and "."
// components are skipped; "." alone, ".." and "/" have no name.
static std::optional<std::string> written_base_name(const std::filesystem::path& dir) {
  std::optional<std::string> last;
  for (const auto& part : dir) {
    const std::string& text = part.native();
    if (text.empty() || text == "." || text == "/") continue;
    last = text;
  }
  if (!last || *last == "..") return std::nullopt;
  return last;
}

// The value at `pointer` (object keys only, "/a/b"), or nullptr.
static const nlohmann::json* member_at(const nlohmann::json& doc, std::string_view pointer) {
  const nlohmann::json* at = &doc;
  while (!pointer.empty()) {
    pointer.remove_prefix(1);  // the leading "/"
    const auto end = pointer.find('/');
    const std::string key(pointer.substr(0, end));
    pointer = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

static std::string string_at(const nlohmann::json& doc, std::string_view pointer) {
  const nlohmann::json* value = member_at(doc, pointer);
  return value && value->is_string() ? value->get<std::string>() : "?";
}

static std::size_t array_length_at(const nlohmann::json& doc, std::string_view pointer) {
  const nlohmann::json* value = member_at(doc, pointer);
  return value && value->is_array() ? value->size() : 0;
}

static std::string library_match_text(const nlohmann::json& doc) {
  const nlohmann::json* baseline = member_at(doc, "/footprint/kicad_baseline");
  if (baseline == nullptr) return "unknown";
  if (baseline->is_null()) return "no stdlib match";
  return string_member(*baseline, "library").value_or("?") + ":" +
         string_member(*baseline, "name").value_or("?");
}

static Result<nlohmann::json> load_provenance(const std::filesystem::path& path) {
  return read_utf8_file(path, parse_json, {"reading provenance", "parsing provenance"});
}

int run_inspect(const std::filesystem::path& chip_dir) {
  auto name = written_base_name(chip_dir);
  const std::string base = name && is_valid_utf8(*name) ? *name : "?";
  const auto path = chip_dir / (base + "-extraction.provenance.json");
  if (!path_exists(path)) {
    print_error("no provenance at " + path_display(path));
    print_hint("run `pinloom extract " + path_display(chip_dir) + "` first");
    return 1;
  }
  auto doc = load_provenance(path);
  if (!doc) {
    print_error(doc.error().message);
    return 1;
  }

  print_progress("MPN: " + string_at(*doc, "/mpn") + " (manufacturer: " +
                 string_at(*doc, "/manufacturer") + ")");
  print_progress("Package: " + string_at(*doc, "/footprint/package_name_provenance/value"));
  print_progress("Stdlib match: " + library_match_text(*doc));
  print_progress("Pins extracted: " + std::to_string(array_length_at(*doc, "/symbol/pin_provenance")));
  print_progress("review_required entries: " +
                 std::to_string(array_length_at(*doc, "/review_required")));
  if (const nlohmann::json* review = member_at(*doc, "/review_required"); review && review->is_array()) {
    for (const nlohmann::json& entry : *review) print_progress("  - " + to_compact_json(entry));
  }
  return 0;
}

}  // namespace pinloom
