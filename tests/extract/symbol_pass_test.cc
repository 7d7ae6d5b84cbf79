/*
 * Tests the pass that asks claude for a chip's pins, first its two checks on parsed answers and
 * then whole runs against scripted replies. A run sends the prompt, stores the raw answer,
 * recovers JSON from it and accepts either a refusal or valid pins. Only a validation failure
 * leads to a second call, whose prompt repeats the first with the complaint appended and whose
 * answer goes through the same steps. The outcome is Extracted, Refused or an error. Replies are
 * used in the order they are pushed, so each test queues them before calling run().
 */
#include "extract/symbol_pass.h"

#include <gtest/gtest.h>

#include "pass_fixture.h"
#include "platform/json_io.h"
#include "support/captured_output.h"

namespace pinloom {
namespace {

// EXPECT is used because gtest's fatal ASSERT macros need a function returning void. After bad
// test input the caller gets a null value, and the failure is already recorded.
nlohmann::json json(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : nlohmann::json();
}

// Two pins around the one under test, so indexes and duplicate checks show.
std::string with_pin(std::string_view pin) {
  return R"({"pins": [{"number": "1", "name": "ADDR", "type": "input", "source_page": 3}, )" + std::string(pin) +
         "]}";
}

// These lists are compared verbatim inside error messages, so the order, the quotes and the
// spacing matter as much as the names.
const char* k_types =
    R"(["power_in", "power_out", "input", "output", "bidirectional", "passive", "unconnected", "tri_state"])";
const char* k_groups =
    R"(["POWER", "GROUND", "I2C", "SPI", "UART", "USB", "QSPI", "GPIO", "ADC", "DAC", "CONTROL", "TIMING", )"
    R"("ALERT", "NC", "DEBUG", "RF", "CAN", "ETHERNET", "PWM", "AUDIO", "VIDEO", "OTHER"])";

// For each pin the number is checked first, then duplicates, name, type and page, and the first
// failure is the whole result. A pin with only the number 2 and the name VDD lacks both type and
// page, but only the type is reported. A page must be a positive integer: 0, -3, 2.0 and the
// string "3" are all reported as missing.
TEST(ValidateSymbolAnswer, FirstProblemWins) {
  const struct { std::string answer; std::string want; } cases[] = {
      {"{}", "missing pins[]"},
      {R"({"pins": {"1": "VDD"}})", "missing pins[]"},
      {R"({"pins": null})", "missing pins[]"},
      {R"({"pins": [], "review_required": []})", "pins[] is empty"},
      {R"({"pins": [{"number": 1, "name": "VDD", "type": "power_in", "source_page": 2}]})", "pins[0].number missing"},
      {R"({"pins": ["VDD"]})", "pins[0].number missing"},
      // The duplicate is reported before the pin's other members are looked at.
      {with_pin(R"({"number": "1"})"), "duplicate pin number '1'"},
      {with_pin(R"({"number": "2", "type": "input"})"), "pins[1].name missing"},
      {with_pin(R"({"number": "2", "name": "VDD"})"), "pins[1].type missing for pin 2"},
      {with_pin(R"({"number": "2", "name": "VDD", "type": "Power_In", "source_page": 2})"),
       std::string("pins[1].type 'Power_In' invalid for pin 2 (VDD); must be one of ") + k_types},
      {with_pin(R"({"number": "2", "name": "VDD", "type": "power_in", "group": "power", "source_page": 2})"),
       std::string("pins[1].group 'power' invalid for pin 2 (VDD); must be one of ") + k_groups},
      {with_pin(R"({"number": "2", "name": "VDD", "type": "power_in"})"), "pins[1] 'VDD' (pin 2) missing source_page"},
      {with_pin(R"({"number": "2", "name": "VDD", "type": "power_in", "source_page": 0})"),
       "pins[1] 'VDD' (pin 2) missing source_page"},
      {with_pin(R"({"number": "2", "name": "VDD", "type": "power_in", "source_page": 2.0})"),
       "pins[1] 'VDD' (pin 2) missing source_page"},
      {with_pin(R"({"number": "2", "name": "VDD", "type": "power_in", "source_page": -3})"),
       "pins[1] 'VDD' (pin 2) missing source_page"},
      {with_pin(R"({"number": "2", "name": "VDD", "type": "power_in", "source_page": "3"})"),
       "pins[1] 'VDD' (pin 2) missing source_page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(validate_symbol_answer(json(c.answer)), c.want);
  }
}

TEST(ValidateSymbolAnswer, AcceptsWhatItDoesNotCheck) {
  const char* cases[] = {
      R"({"pins": [{"number": "1", "name": "VDD", "type": "power_in", "source_page": 3}]})",
      R"({"pins": [{"number": "1", "name": "VDD", "type": "power_in", "group": "", "source_page": 3}]})",
      R"({"pins": [{"number": "1", "name": "VDD", "type": "power_in", "group": 7, "source_page": 3}]})",
      R"({"pins": [{"number": "A4", "name": "x", "type": "tri_state", "group": "VIDEO", "source_page": 1}]})",
      // Case-sensitive numbers are different pins; other members are not examined.
      R"({"pins": [{"number": "a1", "name": "x", "type": "input", "source_page": 1},
                   {"number": "A1", "name": "x", "type": "input", "source_page": 1}],
          "groups": 5, "category": []})",
  };
  for (const char* answer : cases) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(validate_symbol_answer(json(answer)), std::nullopt);
  }
}

TEST(ValidateSymbolAnswer, HugePinListIsCheckedInFull) {
  nlohmann::json pins = nlohmann::json::array();
  for (int i = 0; i < 20000; ++i) {
    pins.push_back({{"number", std::to_string(i)}, {"name", "P"}, {"type", "passive"}, {"source_page", 1}});
  }
  // The repeat sits at index 20000, far from its first use at index 17, so comparing neighbours
  // would miss it.
  pins.push_back({{"number", "17"}, {"name", "P"}, {"type", "passive"}, {"source_page", 1}});
  EXPECT_EQ(validate_symbol_answer({{"pins", pins}}), "duplicate pin number '17'");
}

// A refusal needs two things: no usable pins, meaning absent, empty or not an array, and a
// non-empty review_required array. The entries are returned as they are, even when they are
// strings or numbers. One pin, even an empty object, makes it an ordinary answer.
TEST(RefusalEntries, OnlyWithoutPinsAndWithReviewEntries) {
  const struct { const char* answer; std::optional<std::string> want; } cases[] = {
      {R"({"pins": [], "review_required": [{"reason": "pinout_supplement_required"}]})",
       R"([{"reason":"pinout_supplement_required"}])"},
      {R"({"review_required": ["see the module guide", 2]})", R"(["see the module guide",2])"},
      {R"({"pins": "none", "review_required": [{}]})", "[{}]"},
      {R"({"pins": [{}], "review_required": [{"reason": "x"}]})", std::nullopt},
      {R"({"pins": [], "review_required": []})", std::nullopt},
      {R"({"pins": [], "review_required": {"reason": "x"}})", std::nullopt},
      {R"({"pins": []})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto entries = refusal_entries(json(c.answer));
    ASSERT_EQ(entries.has_value(), c.want.has_value());
    if (entries) {
      EXPECT_EQ(nlohmann::json(*entries).dump(), *c.want);
    }
  }
}

// Passes validation and also converts into a SymbolPass, which are separate steps: the "reading"
// cases below pass the first and fail the second.
const char* k_valid = R"({"symbolName": "ADS1115", "manufacturer": "Texas Instruments", "pins": [
  {"number": "1", "name": "ADDR", "type": "input", "group": "I2C", "source_page": 3},
  {"number": "2", "name": "ALERT/RDY", "type": "output", "group": "ALERT", "source_page": 3}]})";

// The retry prompt is the full first prompt, then this text, the validator's message and the
// closing text.
const std::string k_retry_intro = "\n\nYour previous response failed validation:\n";
const std::string k_retry_outro = "\n\nRespond again with corrected JSON only.";

// Adds run() to the shared fixture, with the model name fixed, and keeps the printed text of the
// latest run for the tests to inspect.
class SymbolPassRun : public PassTest {
 protected:
  // Run the pass, keeping what it printed.
  Result<SymbolPassOutcome> run() {
    // Capturing has to begin before the pass prints anything. It is stopped before returning, so
    // gtest's own failure messages in the caller reach the real output.
    CapturedOutput capture;
    auto outcome = symbol_pass(m_ctx, "claude-opus-4-7");
    const auto printed = capture.stop();
    m_out = printed.out;
    m_err = printed.err;
    return outcome;
  }

  std::string m_out, m_err;
};

TEST_F(SymbolPassRun, ValidFirstAnswerInProseAndFence) {
  const std::string answer = std::string("Here is the pinout.\n```json\n") + k_valid + "\n```\nLet me know!";
  m_claude.push_answer(answer);
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(std::holds_alternative<Extracted>(*outcome));
  const SymbolPass& pass = std::get<Extracted>(*outcome).pass;
  EXPECT_EQ(pass.symbolName, "ADS1115");
  ASSERT_EQ(pass.pins.size(), 2u);
  EXPECT_EQ(pass.pins[1].name, "ALERT/RDY");

  ASSERT_EQ(m_claude.calls(), 1);
  EXPECT_EQ(m_claude.prompt(1), symbol_prompt(m_ctx));
  EXPECT_EQ(m_claude.argv(1)[5], "claude-opus-4-7");
  // The raw file holds the whole reply with its prose and fence, not the JSON cut out of it.
  EXPECT_EQ(cached("claude-symbol-raw.txt"), answer);
  EXPECT_EQ(cached("claude-symbol-raw-retry.txt"), "<missing>");
  EXPECT_EQ(m_out.rfind("[1a] symbol-pass calling claude (model=claude-opus-4-7)\n  → claude -p (symbol-pass-1, ", 0),
            0u)
      << m_out;
  EXPECT_EQ(m_err, "");
}

// A refusal is a successful Result that holds Refused, not an error. The one-line answer becomes
// the details of its only entry, and no second call is made.
TEST_F(SymbolPassRun, ProseRefusalEndsThePass) {
  const std::string answer = "This PDF is the ESP32 user guide, not the module datasheet.";
  m_claude.push_answer(answer);
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(std::holds_alternative<Refused>(*outcome));
  const Refused& refused = std::get<Refused>(*outcome);
  EXPECT_EQ(refused.answer, answer);
  ASSERT_EQ(refused.entries.size(), 1u);
  EXPECT_EQ(refused.entries[0], nlohmann::json({{"details", answer}, {"reason", "module_external_pinout_missing"}}));
  EXPECT_EQ(m_claude.calls(), 1);
  EXPECT_EQ(cached("claude-symbol-raw.txt"), answer);
}

TEST_F(SymbolPassRun, RetryFixesAValidationFailure) {
  // The pin also lacks source_page, but the type is checked first, so that is the complaint sent
  // back.
  const std::string first = R"({"symbolName": "ADS1115", "pins": [{"number": "1", "name": "ADDR", "type": "in"}]})";
  m_claude.push_answer(first);
  m_claude.push_answer(k_valid);
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(std::holds_alternative<Extracted>(*outcome));

  const std::string message = std::string("pins[0].type 'in' invalid for pin 1 (ADDR); must be one of ") + k_types;
  ASSERT_EQ(m_claude.calls(), 2);
  EXPECT_EQ(m_claude.prompt(2), symbol_prompt(m_ctx) + k_retry_intro + message + k_retry_outro);
  EXPECT_EQ(m_claude.argv(2), m_claude.argv(1));
  EXPECT_EQ(m_err, "WARN: symbol-pass validation failed: " + message + " — retrying once\n");
  EXPECT_NE(m_out.find("  → claude -p (symbol-pass-2, "), std::string::npos) << m_out;
  // Each attempt has its own file, so the retry does not overwrite the answer that caused it.
  EXPECT_EQ(cached("claude-symbol-raw.txt"), first);
  EXPECT_EQ(cached("claude-symbol-raw-retry.txt"), k_valid);
}

TEST_F(SymbolPassRun, RetryThatStillFailsIsAnError) {
  // The empty review_required keeps this from being a refusal, so it reaches validation and fails
  // there.
  m_claude.push_answer(R"({"pins": [], "review_required": []})");
  m_claude.push_answer(R"({"pins": [{"number": "1", "name": "ADDR", "type": "input", "source_page": 0}]})");
  auto outcome = run();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "symbol-pass validation failed after retry");
  ASSERT_NE(outcome.error().cause, nullptr);
  // The cause is the complaint about the second answer, while the second prompt carried the one
  // about the first.
  EXPECT_EQ(outcome.error().cause->message, "pins[0] 'ADDR' (pin 1) missing source_page");
  ASSERT_EQ(m_claude.calls(), 2);
  EXPECT_EQ(m_claude.prompt(2), symbol_prompt(m_ctx) + k_retry_intro + "pins[] is empty" + k_retry_outro);
}

// A refusal is still accepted on the second answer, and its empty pins list is then not treated as
// a failed validation.
TEST_F(SymbolPassRun, RefusalOnTheRetryCarriesTheRetryAnswer) {
  const std::string first = R"({"pins": [{"number": "1"}]})";
  const std::string second =
      R"({"pins": [], "review_required": [{"reason": "pinout_supplement_required", "document": "Pinout Files"}]})";
  m_claude.push_answer(first);
  m_claude.push_answer(second);
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(std::holds_alternative<Refused>(*outcome));
  EXPECT_EQ(std::get<Refused>(*outcome).answer, second);
  EXPECT_EQ(nlohmann::json(std::get<Refused>(*outcome).entries).dump(),
            R"([{"document":"Pinout Files","reason":"pinout_supplement_required"}])");
  EXPECT_EQ(cached("claude-symbol-raw.txt"), first);
  EXPECT_EQ(cached("claude-symbol-raw-retry.txt"), second);
}

// Only a failed validation earns a second call. The table goes through failures at the other
// steps: no usable reply, no JSON, and JSON that validates but does not convert.
TEST_F(SymbolPassRun, ErrorsThatAreNotRetried) {
  FakeReply failing;
  failing.err = "overloaded\n";
  failing.exit_code = 1;
  FakeReply prose;
  prose.out = FakeClaude::envelope("I read the PDF but found nothing useful.");
  const std::string unreadable =
      R"({"symbolName": "X", "pins": [{"number": "1", "name": "A", "type": "input", "source_page": 1, "confidence": 0.9}]})";
  FakeReply valid_unreadable;
  valid_unreadable.out = FakeClaude::envelope(unreadable);
  // The client stopped at its spending cap: paying for a retry would stop there too.
  FakeReply budget;
  budget.out = R"({"type": "result", "subtype": "error_max_budget_usd", "is_error": false, "total_cost_usd": 5.02})";
  const struct { const char* name; FakeReply reply; std::string want; std::string raw; } cases[] = {
      {"runner", failing, "claude CLI exited exit status: 1: overloaded\n", "<missing>"},
      {"budget stop", budget,
       "claude stopped: error_max_budget_usd — the call reached its spending cap of $5.00 ($5.02 spent)", "<missing>"},
      {"recovery", prose, "no JSON object in claude response", "I read the PDF but found nothing useful."},
      {"reading", valid_unreadable, "deserializing symbol-pass JSON", unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // The cases share one cache directory, so a file left by an earlier case could be mistaken for
    // this one's. A missing file is no error to remove().
    std::filesystem::remove(cache_dir(m_ctx) / "claude-symbol-raw.txt", ignored);
    int before = m_claude.calls();
    m_claude.push(c.reply);
    auto outcome = run();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, c.want);
    EXPECT_EQ(m_claude.calls(), before + 1);
    // The raw answer is on disk even though it could not be used.
    EXPECT_EQ(cached("claude-symbol-raw.txt"), c.raw);
  }
}

// Each case first spends an empty pins list to force the retry, then fails in a different step of
// it. The messages come through without the "validation failed after retry" wrapper, and only the
// conversion error adds "(retry)".
TEST_F(SymbolPassRun, ErrorsOnTheRetryCall) {
  const std::string invalid = R"({"pins": []})";
  FakeReply failing;
  failing.signal = 9;
  const struct { const char* name; FakeReply retry; std::string want; } cases[] = {
      {"runner", failing, "claude CLI exited signal: 9: "},
      {"recovery", FakeReply{FakeClaude::envelope("{\"pins\": [")}, "unbalanced JSON braces"},
      {"reading", FakeReply{FakeClaude::envelope(R"({"pins": [{"number": "1", "name": "A", "type": "input", )"
                                                 R"("source_page": 1}]})")},
       "deserializing symbol-pass JSON (retry)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int before = m_claude.calls();
    m_claude.push_answer(invalid);
    m_claude.push(c.retry);
    auto outcome = run();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, c.want);
    EXPECT_EQ(m_claude.calls(), before + 2);
  }
}

// Keeping the raw answer must not be a condition for success: with the cache directory gone, the
// pass still returns its pins.
TEST_F(SymbolPassRun, UnwritableCacheDoesNotStopThePass) {
  std::filesystem::remove_all(cache_dir(m_ctx));
  m_claude.push_answer(k_valid);
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_TRUE(std::holds_alternative<Extracted>(*outcome));
}

}  // namespace
}  // namespace pinloom
