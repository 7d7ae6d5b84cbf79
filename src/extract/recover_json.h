#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace pinloom {

// Find the JSON object in a model's `answer` and parse it. The answer may be
// fenced as a Markdown code block or surrounded by prose; only the first
// balanced object counts. An answer without any "{" that reads like a refusal
// becomes a refusal-shaped object (empty `pins`, one `review_required` entry
// with reason "module_external_pinout_missing").
Result<nlohmann::json> recover_json(std::string_view answer);

}  // namespace pinloom
