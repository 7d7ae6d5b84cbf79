#include "emit/documents.h"

#include "extract/chip_context.h"
#include "extract/symbol_pass.h"

namespace pinloom {

using nlohmann::json;

static json pin_object(const Pin& pin) {
  json o = json::object();
  o["number"] = pin.number;
  o["name"] = pin.name;
  o["type"] = pin.type;
  if (!pin.group.empty()) o["group"] = pin.group;
  if (!pin.description.empty()) o["description"] = pin.description;
  return o;
}

static json group_object(const Group& group) {
  json o = json::object();
  o["name"] = group.name;
  if (!group.description.empty()) o["description"] = group.description;
  return o;
}

json build_symbol_object(const ChipContext& ctx, const SymbolPass& symbol) {
  json o = json::object();
  o["symbolName"] = symbol.symbolName;
  if (symbol.manufacturer) o["manufacturer"] = *symbol.manufacturer;
  if (symbol.package) o["package"] = *symbol.package;
  if (symbol.description) o["description"] = *symbol.description;
  if (ctx.datasheet_url) o["datasheetUrl"] = *ctx.datasheet_url;
  o["category"] = symbol.category;
  o["referencePrefix"] = symbol.referencePrefix;
  if (symbol.discreteBaseline) {
    json baseline = json::object();
    baseline["library"] = symbol.discreteBaseline->library;
    baseline["symbol"] = symbol.discreteBaseline->symbol;
    o["discreteBaseline"] = std::move(baseline);
  }

  json pins = json::array();
  for (const Pin& pin : symbol.pins) pins.push_back(pin_object(pin));
  o["pins"] = std::move(pins);

  json groups = json::array();
  for (const Group& group : symbol.groups) groups.push_back(group_object(group));
  o["groups"] = std::move(groups);

  // Variants are the model's own objects; they are written as they came.
  if (!symbol.variants.empty()) {
    json variants = json::array();
    for (const json& variant : symbol.variants) variants.push_back(variant);
    o["variants"] = std::move(variants);
  }
  return o;
}

}  // namespace pinloom
