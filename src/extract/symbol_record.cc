// Reading and writing the SymbolPass record: from a model answer, and to and
// from the cached "claude-symbol-response.json".
#include "extract/symbol_pass.h"

#include "extract/cache.h"
#include "extract/chip_context.h"
#include "platform/fs.h"
#include "platform/json_io.h"
#include "platform/text.h"

namespace pinloom {

static constexpr std::string_view k_symbol_cache_file = "claude-symbol-response.json";

static Result<Pin> read_pin(const nlohmann::json& value) {
  if (auto ok = expect_object(value, "Pin"); !ok) return fail(ok.error());
  Pin pin;
  std::optional<Error> error;
  take(read_string(value, "number"), pin.number, error);
  take(read_string(value, "name"), pin.name, error);
  take(read_string(value, "type"), pin.type, error);
  take(read_string_or(value, "group", ""), pin.group, error);
  take(read_string_or(value, "description", ""), pin.description, error);
  take(read_u32_or(value, "source_page", 0), pin.source_page, error);
  take(read_string_or(value, "source_table_caption", ""), pin.source_table_caption, error);
  take(read_string_or(value, "confidence", "medium"), pin.confidence, error);
  take(read_string_or(value, "notes", ""), pin.notes, error);
  if (error) return fail(std::move(*error));
  return pin;
}

static Result<Group> read_group(const nlohmann::json& value) {
  if (auto ok = expect_object(value, "Group"); !ok) return fail(ok.error());
  Group group;
  std::optional<Error> error;
  take(read_string(value, "name"), group.name, error);
  take(read_string_or(value, "description", ""), group.description, error);
  if (error) return fail(std::move(*error));
  return group;
}

// A missing or null `discreteBaseline` is no baseline.
static Result<std::optional<DiscreteBaseline>> read_baseline(const nlohmann::json& obj) {
  const nlohmann::json* member = find_member(obj, "discreteBaseline");
  if (!member || member->is_null()) return std::optional<DiscreteBaseline>{};
  if (auto ok = expect_object(*member, "DiscreteBaseline"); !ok) return fail(ok.error());
  DiscreteBaseline baseline;
  std::optional<Error> error;
  take(read_string(*member, "library"), baseline.library, error);
  take(read_string(*member, "symbol"), baseline.symbol, error);
  if (error) return fail(std::move(*error));
  return std::optional<DiscreteBaseline>(std::move(baseline));
}

Result<SymbolPass> read_symbol_pass(const nlohmann::json& value) {
  if (auto ok = expect_object(value, "SymbolPass"); !ok) return fail(ok.error());
  SymbolPass pass;
  std::vector<nlohmann::json> pins, groups;
  std::optional<Error> error;
  take(read_string(value, "symbolName"), pass.symbolName, error);
  take(read_optional_string(value, "manufacturer"), pass.manufacturer, error);
  take(read_optional_string(value, "package"), pass.package, error);
  take(read_optional_string(value, "description"), pass.description, error);
  take(read_string_or(value, "category", "ic"), pass.category, error);
  take(read_string_or(value, "referencePrefix", "U"), pass.referencePrefix, error);
  take(read_array(value, "pins"), pins, error);
  take(read_array_or_empty(value, "groups"), groups, error);
  take(read_baseline(value), pass.discreteBaseline, error);
  take(read_array_or_empty(value, "variants"), pass.variants, error);
  take(read_array_or_empty(value, "review_required"), pass.review_required, error);
  if (error) return fail(std::move(*error));

  pass.pins.reserve(pins.size());
  for (const auto& entry : pins) {
    auto pin = read_pin(entry);
    if (!pin) return fail(pin.error());
    pass.pins.push_back(std::move(*pin));
  }
  for (const auto& entry : groups) {
    auto group = read_group(entry);
    if (!group) return fail(group.error());
    pass.groups.push_back(std::move(*group));
  }
  return pass;
}

static nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Values copied from the answer keep their keys in sorted order.
static nlohmann::ordered_json values_json(const std::vector<nlohmann::json>& values) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& value : values) out.push_back(nlohmann::ordered_json(value));
  return out;
}

std::string symbol_cache_text(const SymbolPass& pass) {
  nlohmann::ordered_json pins = nlohmann::ordered_json::array();
  for (const Pin& pin : pass.pins) {
    nlohmann::ordered_json p;
    p["number"] = pin.number;
    p["name"] = pin.name;
    p["type"] = pin.type;
    p["group"] = pin.group;
    p["description"] = pin.description;
    p["source_page"] = pin.source_page;
    p["source_table_caption"] = pin.source_table_caption;
    p["confidence"] = pin.confidence;
    if (!pin.notes.empty()) p["notes"] = pin.notes;
    pins.push_back(std::move(p));
  }
  nlohmann::ordered_json groups = nlohmann::ordered_json::array();
  for (const Group& group : pass.groups) {
    groups.push_back({{"name", group.name}, {"description", group.description}});
  }

  nlohmann::ordered_json doc;
  doc["symbolName"] = pass.symbolName;
  doc["manufacturer"] = optional_text(pass.manufacturer);
  doc["package"] = optional_text(pass.package);
  doc["description"] = optional_text(pass.description);
  doc["category"] = pass.category;
  doc["referencePrefix"] = pass.referencePrefix;
  doc["pins"] = std::move(pins);
  doc["groups"] = std::move(groups);
  if (pass.discreteBaseline) {
    doc["discreteBaseline"] = {{"library", pass.discreteBaseline->library},
                               {"symbol", pass.discreteBaseline->symbol}};
  }
  doc["variants"] = values_json(pass.variants);
  doc["review_required"] = values_json(pass.review_required);
  return to_pretty_json(doc);
}

Result<void> write_symbol_cache(const ChipContext& ctx, const SymbolPass& pass) {
  auto path = cache_dir(ctx) / k_symbol_cache_file;
  if (auto written = write_file(path, symbol_cache_text(pass)); !written) {
    return fail(written.error(), "writing " + path_display(path));
  }
  return {};
}

Result<SymbolPass> parse_cached_symbol(std::string_view text) {
  // Written by us, so a repeated member means the file was edited or damaged.
  // `variants` and `review_required` are copied answers, free-form inside.
  auto value = parse_json_strict(text, {"pins[]", "groups[]", "discreteBaseline"});
  if (!value) return fail(value.error(), "parsing cached symbol JSON");
  auto pass = read_symbol_pass(*value);
  if (!pass) return fail(pass.error(), "parsing cached symbol JSON");
  return pass;
}

Result<SymbolPass> read_cached_symbol(const ChipContext& ctx) {
  auto path = cache_dir(ctx) / k_symbol_cache_file;
  auto text = read_file(path);
  if (!text) return fail(text.error(), "reading cached symbol at " + path_display(path));
  return parse_cached_symbol(*text);
}

}  // namespace pinloom
