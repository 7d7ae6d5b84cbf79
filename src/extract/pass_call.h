#pragma once

// The machinery the symbol and footprint passes share: filling a prompt
// template, one model call with its raw answer kept, and the retry prompt.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace pinloom {

struct ChipContext;

// `tmpl` with each insertion mark (such as "⟦MPN⟧") replaced by its text.
// One pass from left to right: inserted text is never searched again, so a
// part number that happens to contain a mark stays as it is.
std::string fill_template(std::string_view tmpl,
                          std::initializer_list<std::pair<std::string_view, std::string_view>> insertions);

// One answer of the model: the text as returned and the JSON found in it.
struct PassAnswer {
  std::string text;
  nlohmann::json value;
};

// Call the model with `prompt`, store the answer text as `raw_file` in the
// cache directory before anything reads it (a failed write is ignored), then
// recover its JSON. Runner and recovery errors pass through unchanged.
Result<PassAnswer> ask_model(const ChipContext& ctx, const std::string& prompt, const std::string& model,
                             const std::string& label, std::string_view raw_file);

// The prompt of the one retry: the first prompt with the validation `message`
// fed back.
std::string retry_prompt(std::string_view first_prompt, std::string_view message);

}  // namespace pinloom
