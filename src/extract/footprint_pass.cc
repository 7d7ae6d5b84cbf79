#include "extract/footprint_pass.h"

#include "cli/console.h"
#include "extract/chip_context.h"
#include "extract/pass_call.h"
#include "extract/symbol_pass.h"
#include "platform/json_io.h"

#include <algorithm>

namespace pinloom {

// A member that must be a page number of at least 1.
static bool has_source_page(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  auto page = value.find("source_page");
  return page != value.end() && is_json_integer_at_least(*page, 1);
}

std::optional<std::string> validate_footprint_answer(const nlohmann::json& answer,
                                                     const std::vector<Pin>& pins) {
  if (!answer.is_object()) return "padCount missing";
  auto pad_count = answer.find("padCount");
  if (pad_count == answer.end() || !is_json_integer_at_least(*pad_count, 0)) return "padCount missing";
  // A module footprint often has more pads than its symbol has pins; the
  // mismatch is worth a look, not a retry.
  if (pad_count->get<std::uint64_t>() != pins.size()) {
    print_warn("padCount " + to_compact_json(*pad_count) + " differs from symbol pin count " +
               std::to_string(pins.size()) +
               " \u2014 proceeding (likely a module symbol/module footprint mismatch; surfaced in review_required)");
  }

  auto body = answer.find("bodyDimensions");
  if (body == answer.end()) return "bodyDimensions missing";
  if (!has_source_page(*body)) return "bodyDimensions.source_page missing";
  auto lead = answer.find("leadDimensions");
  if (lead == answer.end()) return "leadDimensions missing";
  if (!has_source_page(*lead)) return "leadDimensions.source_page missing";

  auto descriptions = answer.find("padDescriptions");
  if (descriptions != answer.end() && descriptions->is_object()) {
    // Object keys iterate in byte order, so the first stray key is stable.
    for (const auto& item : descriptions->items()) {
      const std::string& key = item.key();
      bool known = std::any_of(pins.begin(), pins.end(), [&](const Pin& pin) { return pin.number == key; });
      if (!known) {
        print_warn("padDescriptions key '" + key + "' is not in the symbol pin map (module/SoC mismatch?)");
        break;
      }
    }
  }
  return std::nullopt;
}

Result<FootprintPass> footprint_pass(const ChipContext& ctx, const std::string& model,
                                     const SymbolPass& symbol) {
  print_progress("[1b] footprint-pass calling claude (model=" + model + ")");
  std::string prompt = footprint_prompt(ctx, symbol.pins);

  auto first = ask_model(ctx, prompt, model, "footprint-pass-1", "claude-footprint-raw.txt");
  if (!first) return fail(first.error());
  auto message = validate_footprint_answer(first->value, symbol.pins);
  if (!message) {
    auto pass = read_footprint_pass(first->value);
    if (!pass) return fail(pass.error(), "deserializing footprint-pass JSON");
    return pass;
  }

  print_warn("footprint-pass validation failed: " + *message + " \u2014 retrying once");
  auto second = ask_model(ctx, retry_prompt(prompt, *message), model, "footprint-pass-2",
                          "claude-footprint-raw-retry.txt");
  if (!second) return fail(second.error());
  if (auto again = validate_footprint_answer(second->value, symbol.pins)) {
    return fail(Error{std::move(*again), nullptr}, "footprint-pass validation failed after retry");
  }
  auto pass = read_footprint_pass(second->value);
  if (!pass) return fail(pass.error(), "deserializing footprint-pass JSON (retry)");
  return pass;
}

}  // namespace pinloom
