#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace pinloom {

struct ChipContext;

// One pin as the model read it from the datasheet's pin table.
struct Pin {
  std::string number;
  std::string name;
  std::string type;
  std::string group;
  std::string description;
  std::uint32_t source_page = 0;
  std::string source_table_caption;
  std::string confidence = "medium";
  std::string notes;
};

// A functional pin group.
struct Group {
  std::string name;
  std::string description;
};

// A KiCad standard symbol proposed for a discrete part.
struct DiscreteBaseline {
  std::string library;
  std::string symbol;
};

// The symbol pass's record: the model's answer, also the cached
// "claude-symbol-response.json".
struct SymbolPass {
  std::string symbolName;
  std::optional<std::string> manufacturer;
  std::optional<std::string> package;
  std::optional<std::string> description;
  std::string category = "ic";
  std::string referencePrefix = "U";
  std::vector<Pin> pins;
  std::vector<Group> groups;
  std::optional<DiscreteBaseline> discreteBaseline;
  std::vector<nlohmann::json> variants;
  std::vector<nlohmann::json> review_required;
};

// A valid answer.
struct Extracted {
  SymbolPass pass;
};

// The model declined to produce pins.
struct Refused {
  std::vector<nlohmann::json> entries;  // the answer's review_required, at least one
  std::string answer;                   // the answer text of the refusing call
};

using SymbolPassOutcome = std::variant<Extracted, Refused>;

// Run the symbol pass: at most two model calls, raw answers cached.
Result<SymbolPassOutcome> symbol_pass(const ChipContext& ctx, const std::string& model);

// The prompt of the first symbol call.
std::string symbol_prompt(const ChipContext& ctx);

// Check a parsed answer; the first problem's message, or nothing.
std::optional<std::string> validate_symbol_answer(const nlohmann::json& answer);

// The non-empty review_required array of an answer without pins, or nothing.
std::optional<std::vector<nlohmann::json>> refusal_entries(const nlohmann::json& answer);

// Read a parsed value as a SymbolPass (missing and type errors).
Result<SymbolPass> read_symbol_pass(const nlohmann::json& value);

// Serialise the record as written to the cache: declared member order, absent
// texts as null, no trailing newline.
std::string symbol_cache_text(const SymbolPass& pass);

// Write "claude-symbol-response.json" in the cache directory.
Result<void> write_symbol_cache(const ChipContext& ctx, const SymbolPass& pass);

// Parse the text of a cached symbol record; a repeated member is an error
// ("parsing cached symbol JSON" over the parser or reader message).
Result<SymbolPass> parse_cached_symbol(std::string_view text);

// Read "claude-symbol-response.json" back (repeated members are errors).
Result<SymbolPass> read_cached_symbol(const ChipContext& ctx);

}  // namespace pinloom
