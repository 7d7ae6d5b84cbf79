#include "extract/symbol_pass.h"

#include "cli/console.h"
#include "extract/chip_context.h"
#include "extract/pass_call.h"
#include "platform/json_io.h"

#include <array>
#include <string_view>
#include <unordered_set>

namespace pinloom {

static constexpr std::array<std::string_view, 8> k_pin_types = {
    "power_in", "power_out", "input", "output", "bidirectional", "passive", "unconnected", "tri_state",
};

static constexpr std::array<std::string_view, 22> k_pin_groups = {
    "POWER", "GROUND", "I2C",  "SPI", "UART",  "USB", "QSPI",     "GPIO", "ADC",   "DAC",   "CONTROL",
    "TIMING", "ALERT", "NC",   "DEBUG", "RF",  "CAN", "ETHERNET", "PWM",  "AUDIO", "VIDEO", "OTHER",
};

// ["a", "b", ...] for validation messages.
template <std::size_t N>
static std::string quoted_list(const std::array<std::string_view, N>& names) {
  std::string list = "[";
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) list += ", ";
    list += '"';
    list += names[i];
    list += '"';
  }
  return list + "]";
}

template <std::size_t N>
static bool is_one_of(const std::string& value, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    if (value == name) return true;
  }
  return false;
}

std::optional<std::string> validate_symbol_answer(const nlohmann::json& answer) {
  const nlohmann::json* pins_member = find_member(answer, "pins");
  if (!pins_member || !pins_member->is_array()) return "missing pins[]";
  const nlohmann::json& pins = *pins_member;
  if (pins.empty()) return "pins[] is empty";

  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    const nlohmann::json& pin = pins[i];
    std::string at = "pins[" + std::to_string(i) + "]";
    auto number = string_member(pin, "number");
    if (!number) return at + ".number missing";
    if (!seen.insert(*number).second) return "duplicate pin number '" + *number + "'";
    auto name = string_member(pin, "name");
    if (!name) return at + ".name missing";
    auto type = string_member(pin, "type");
    if (!type) return at + ".type missing for pin " + *number;
    if (!is_one_of(*type, k_pin_types)) {
      return at + ".type '" + *type + "' invalid for pin " + *number + " (" + *name + "); must be one of " +
             quoted_list(k_pin_types);
    }
    auto group = string_member(pin, "group");
    if (group && !group->empty() && !is_one_of(*group, k_pin_groups)) {
      return at + ".group '" + *group + "' invalid for pin " + *number + " (" + *name + "); must be one of " +
             quoted_list(k_pin_groups);
    }
    auto page = pin.find("source_page");
    if (page == pin.end() || !is_json_integer_at_least(*page, 1)) {
      return at + " '" + *name + "' (pin " + *number + ") missing source_page";
    }
  }
  return std::nullopt;
}

std::optional<std::vector<nlohmann::json>> refusal_entries(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto pins = answer.find("pins");
  if (pins != answer.end() && pins->is_array() && !pins->empty()) return std::nullopt;
  auto review = answer.find("review_required");
  if (review == answer.end() || !review->is_array() || review->empty()) return std::nullopt;
  return std::vector<nlohmann::json>(review->begin(), review->end());
}

namespace {
// What one answer amounts to: a refusal, a record, or the validation message
// that earns a retry.
struct Judged {
  std::optional<SymbolPassOutcome> outcome;
  std::optional<std::string> invalid;
};
}  // namespace

static Result<Judged> judge(PassAnswer& answer, std::string_view reading_context) {
  if (auto entries = refusal_entries(answer.value)) {
    return Judged{Refused{std::move(*entries), std::move(answer.text)}, std::nullopt};
  }
  if (auto message = validate_symbol_answer(answer.value)) return Judged{std::nullopt, std::move(message)};
  auto pass = read_symbol_pass(answer.value);
  if (!pass) return fail(pass.error(), std::string(reading_context));
  return Judged{Extracted{std::move(*pass)}, std::nullopt};
}

Result<SymbolPassOutcome> symbol_pass(const ChipContext& ctx, const std::string& model) {
  print_progress("[1a] symbol-pass calling claude (model=" + model + ")");
  std::string prompt = symbol_prompt(ctx);

  auto first = ask_model(ctx, prompt, model, "symbol-pass-1", "claude-symbol-raw.txt");
  if (!first) return fail(first.error());
  auto judged = judge(*first, "deserializing symbol-pass JSON");
  if (!judged) return fail(judged.error());
  if (judged->outcome) return std::move(*judged->outcome);

  const std::string& message = *judged->invalid;
  print_warn("symbol-pass validation failed: " + message + " \u2014 retrying once");
  auto second = ask_model(ctx, retry_prompt(prompt, message), model, "symbol-pass-2",
                          "claude-symbol-raw-retry.txt");
  if (!second) return fail(second.error());
  auto rejudged = judge(*second, "deserializing symbol-pass JSON (retry)");
  if (!rejudged) return fail(rejudged.error());
  if (rejudged->invalid) {
    return fail(Error{std::move(*rejudged->invalid), nullptr}, "symbol-pass validation failed after retry");
  }
  return std::move(*rejudged->outcome);
}

}  // namespace pinloom
