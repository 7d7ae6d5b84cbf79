/*
 * Checks the footprint step from the client's answer to the cached record. Validation comes first:
 * it may print warnings and returns at most one message. A valid answer is then read into a typed
 * record, which can still fail. The fixture's run() drives the whole step against a fake client,
 * where a validation failure leads to one more call with the complaint added to the prompt, while
 * client, parsing and reading errors end the step at once. Further tests pin the text and the
 * location of the cached record.
 */
#include "extract/footprint_pass.h"

#include <gtest/gtest.h>

#include "extract/symbol_pass.h"
#include "pass_fixture.h"
#include "platform/json_io.h"
#include "support/captured_output.h"

namespace pinloom {
namespace {

// Parses test input. Bad input fails the test through EXPECT_TRUE, and the null returned then lets
// the caller go on; ASSERT_TRUE cannot be used in a function that returns a value.
nlohmann::json json(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : nlohmann::json();
}

// Makes pins numbered from 1, with the numbers held as text: pins(2) gives "1" named P1 and "2"
// named P2.
std::vector<Pin> pins(int count) {
  std::vector<Pin> out;
  for (int i = 1; i <= count; ++i) {
    Pin pin;
    pin.number = std::to_string(i);
    pin.name = "P" + std::to_string(i);
    out.push_back(pin);
  }
  return out;
}

// Two members without outer braces, ready to be spliced into an object. They carry the sizes and
// both source pages, so they satisfy validation as well as reading.
const std::string k_dims =
    R"("bodyDimensions": {"x": 3, "y": 3, "source_page": 40}, "leadDimensions": {"pitch_x": 0.5, "source_page": 41})";

// The text holds the figures 0 and 10, so it fits only a padCount of 0 checked against ten pins.
const std::string k_mismatch_warning =
    "WARN: padCount 0 differs from symbol pin count 10 — proceeding (likely a module symbol/module footprint "
    "mismatch; surfaced in review_required)\n";

TEST(ValidateFootprintAnswer, MessagesAndWarnings) {
  // Checking stops at the first problem, in the order padCount, bodyDimensions, leadDimensions.
  // The padCount must be a JSON integer of 0 or more, so 2.0 and "2" count as missing, and so does
  // a source_page of 0 or 1.5. A null leadDimensions counts as present, so the complaint is about
  // its page. A padDescriptions that is not an object gives no warning.
  const struct { std::string answer; int pin_count; std::optional<std::string> want; std::string warnings; } cases[] = {
      {"{}", 2, "padCount missing", ""},
      {R"({"padCount": -1})", 2, "padCount missing", ""},
      {R"({"padCount": 2.0})", 2, "padCount missing", ""},
      {R"({"padCount": "2"})", 2, "padCount missing", ""},
      // A pad-count mismatch is only a warning; validation goes on.
      {R"({"padCount": 0})", 10, "bodyDimensions missing", k_mismatch_warning},
      {R"({"padCount": 2, "bodyDimensions": {"x": 1}})", 2, "bodyDimensions.source_page missing", ""},
      {R"({"padCount": 2, "bodyDimensions": {"source_page": 0}})", 2, "bodyDimensions.source_page missing", ""},
      {R"({"padCount": 2, "bodyDimensions": [40]})", 2, "bodyDimensions.source_page missing", ""},
      {R"({"padCount": 2, "bodyDimensions": {"source_page": 40}})", 2, "leadDimensions missing", ""},
      {R"({"padCount": 2, "bodyDimensions": {"source_page": 40}, "leadDimensions": null})", 2,
       "leadDimensions.source_page missing", ""},
      {R"({"padCount": 2, "bodyDimensions": {"source_page": 40}, "leadDimensions": {"source_page": 1.5}})", 2,
       "leadDimensions.source_page missing", ""},
      {R"({"padCount": 0, )" + k_dims + "}", 10, std::nullopt, k_mismatch_warning},
      // Only the first stray key in byte order is reported: "10" sorts before "2".
      {R"({"padCount": 8, )" + k_dims + R"(, "padDescriptions": {"1": "a", "99": "d", "2": "b", "10": "c"}})", 8,
       std::nullopt, "WARN: padDescriptions key '10' is not in the symbol pin map (module/SoC mismatch?)\n"},
      {R"({"padCount": 8, )" + k_dims + R"(, "padDescriptions": ["x"], "symbolPinMap": {"99": "X"}})", 8,
       std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    CapturedOutput capture;
    auto message = validate_footprint_answer(json(c.answer), pins(c.pin_count));
    // The whole text is compared, so a row with an empty string also proves that nothing was
    // printed.
    EXPECT_EQ(capture.stop().err, c.warnings);
    EXPECT_EQ(message, c.want);
  }
}

TEST(ReadFootprintPass, MissingMembersTakeTheirDefaults) {
  // Reading is looser than validation: an absent source_page becomes 0 and leadDimensions may be
  // null, neither of which validation lets through.
  auto pass = read_footprint_pass(
      json(R"({"package_name": "VSSOP-10", "padCount": 10, "bodyDimensions": {"x": 3, "y": 3.1},
               "leadDimensions": null, "other": true})"));
  ASSERT_TRUE(pass) << pass.error().message;
  EXPECT_FALSE(pass->is_standard_jedec);
  EXPECT_EQ(pass->package_name_source_page, 0u);
  EXPECT_EQ(pass->bodyDimensions.x, 3.0);
  EXPECT_EQ(pass->bodyDimensions.thickness_max, std::nullopt);
  EXPECT_EQ(pass->bodyDimensions.source_page, 0u);
  // The null is kept as given and not turned into an empty object. Leaving the member out
  // altogether is an error.
  EXPECT_TRUE(pass->leadDimensions.is_null());
  EXPECT_FALSE(pass->mechanical);
  EXPECT_EQ(pass->padDescriptions, nlohmann::json::object());
  EXPECT_EQ(pass->symbolPinMap, nlohmann::json::object());
  EXPECT_TRUE(pass->review_required.empty());

  // For mechanical and thickness_max null means absent, whereas is_standard_jedec and
  // padDescriptions reject it.
  auto with_null = read_footprint_pass(json(R"({"package_name": "SOIC-8", "padCount": 8, "mechanical": null,
      "bodyDimensions": {"x": 4.9, "y": 3.9, "thickness_max": null}, "leadDimensions": {}})"));
  ASSERT_TRUE(with_null) << with_null.error().message;
  EXPECT_FALSE(with_null->mechanical);
}

TEST(ReadFootprintPass, WrongShapesAreErrors) {
  // Builds a valid answer with one part changed. The extra text goes in after the last member, so
  // it must begin with a comma; body replaces the whole value of bodyDimensions.
  auto answer = [](std::string_view extra, std::string_view body = R"({"x": 3, "y": 3})") {
    return R"({"package_name": "P", "padCount": 2, "leadDimensions": {}, "bodyDimensions": )" + std::string(body) +
           std::string(extra) + "}";
  };
  // The message names the member at fault, except that a bodyDimensions of the wrong kind is
  // reported as BodyDims. A float such as 2.0 is a wrong type, while -2 is an integer outside the
  // range and so an invalid value.
  const struct { std::string value; std::string want; } cases[] = {
      {R"({"padCount": 2, "bodyDimensions": {"x": 3, "y": 3}, "leadDimensions": {}})", "missing field `package_name`"},
      {R"({"package_name": "P", "bodyDimensions": {"x": 3, "y": 3}, "leadDimensions": {}})", "missing field `padCount`"},
      {R"({"package_name": "P", "padCount": 2, "leadDimensions": {}})", "missing field `bodyDimensions`"},
      {R"({"package_name": "P", "padCount": 2, "bodyDimensions": {"x": 3, "y": 3}})", "missing field `leadDimensions`"},
      {answer("", R"({"y": 3, "source_page": 4})"), "missing field `x`"},
      {answer("", R"({"x": "3", "y": 3})"), "invalid type for `x`: expected a number, found a string"},
      {answer("", R"({"x": 3, "y": 3, "source_page": 2.0})"),
       "invalid type for `source_page`: expected a non-negative integer, found a float"},
      {answer("", "null"), "invalid type for BodyDims: expected an object, found null"},
      {answer(R"(, "is_standard_jedec": null)"), "invalid type for `is_standard_jedec`: expected a boolean, found null"},
      {answer(R"(, "padDescriptions": null)"), "invalid type for `padDescriptions`: expected an object, found null"},
      {answer(R"(, "symbolPinMap": ["VDD"])"), "invalid type for `symbolPinMap`: expected an object, found an array"},
      {answer(R"(, "review_required": {})"), "invalid type for `review_required`: expected an array, found an object"},
      {R"({"package_name": "P", "padCount": -2, "bodyDimensions": {"x": 3, "y": 3}, "leadDimensions": {}})",
       "invalid value for `padCount`: expected a non-negative integer, found -2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto pass = read_footprint_pass(json(c.value));
    ASSERT_FALSE(pass);
    EXPECT_EQ(pass.error().message, c.want);
  }
}

TEST(FootprintCacheText, DeclaredOrderWithFloatsAndNulls) {
  // The members are given in another order than the one expected below, so the text must take its
  // order from the record.
  auto pass = read_footprint_pass(json(R"({
    "review_required": [{"reason": "no_kicad_baseline", "package": "VSSOP-10"}],
    "symbolPinMap": {"2": "ALERT", "10": "SCL"},
    "padDescriptions": {"1": "ADDR — address select"},
    "leadDimensions": {"pitch_x": 0.5, "source_page": 41, "thermal_pad": null},
    "bodyDimensions": {"x": 3, "y": 3.1, "source_page": 40, "figure_label": "Figure 12-1"},
    "padCount": 10, "package_name": "VSSOP-10", "is_standard_jedec": true})"));
  ASSERT_TRUE(pass) << pass.error().message;
  // The record's own members follow a fixed order, while free JSON objects are sorted by the bytes
  // of their keys, which puts "10" before "2". Absent optionals are written as null. The width 3
  // becomes 3.0 because body sizes are held as floating point.
  EXPECT_EQ(footprint_cache_text(*pass), R"({
  "package_name": "VSSOP-10",
  "is_standard_jedec": true,
  "package_name_source_page": 0,
  "padCount": 10,
  "bodyDimensions": {
    "x": 3.0,
    "y": 3.1,
    "thickness_max": null,
    "source_page": 40,
    "figure_label": "Figure 12-1"
  },
  "leadDimensions": {
    "pitch_x": 0.5,
    "source_page": 41,
    "thermal_pad": null
  },
  "mechanical": null,
  "padDescriptions": {
    "1": "ADDR — address select"
  },
  "symbolPinMap": {
    "10": "SCL",
    "2": "ALERT"
  },
  "review_required": [
    {
      "package": "VSSOP-10",
      "reason": "no_kicad_baseline"
    }
  ]
})");
}

// Passes both validation and reading. With the default of two pins it also causes no mismatch
// warning.
const std::string k_valid = R"({"package_name": "VSSOP-10", "padCount": 2, )" + k_dims +
                            R"(, "mechanical": {"lead_shape": "gull_wing", "jedec_dims": {"e": {"value": 0.5}}}})";

// The retry prompt is the first prompt, this intro, the validation message and the outro, with
// nothing in between.
const std::string k_retry_intro = "\n\nYour previous response failed validation:\n";
const std::string k_retry_outro = "\n\nRespond again with corrected JSON only.";

class FootprintPassRun : public PassTest {
 protected:
  // Runs the whole step for a symbol with pin_count pins. Replies must be queued on m_claude
  // beforehand. Each run overwrites m_out and m_err, so they describe the latest one only.
  Result<FootprintPass> run(int pin_count = 2) {
    SymbolPass symbol;
    symbol.symbolName = "ADS1115";
    symbol.pins = pins(pin_count);
    CapturedOutput capture;
    auto pass = footprint_pass(m_ctx, "claude-sonnet-4-5", symbol);
    const auto printed = capture.stop();
    m_out = printed.out;
    m_err = printed.err;
    return pass;
  }

  std::string m_out, m_err;
};

TEST_F(FootprintPassRun, ValidFirstAnswer) {
  m_claude.push_answer("```json\n" + k_valid + "\n```");
  auto pass = run();
  ASSERT_TRUE(pass) << pass.error().message;
  EXPECT_EQ(pass->package_name, "VSSOP-10");
  ASSERT_TRUE(pass->mechanical);
  EXPECT_EQ((*pass->mechanical)["lead_shape"], "gull_wing");

  ASSERT_EQ(m_claude.calls(), 1);
  EXPECT_EQ(m_claude.prompt(1), footprint_prompt(m_ctx, pins(2)));
  // The positions follow the client's argument list: index 5 is the value after --model, and index
  // 7 the one after --add-dir.
  EXPECT_EQ(m_claude.argv(1)[5], "claude-sonnet-4-5");
  EXPECT_EQ(m_claude.argv(1)[7], m_ctx.chip_dir.string());
  // The raw file keeps the answer as received, code fence included, although the fence has to go
  // before the JSON is parsed.
  EXPECT_EQ(cached("claude-footprint-raw.txt"), "```json\n" + k_valid + "\n```");
  // Only the start is compared, since the figure that follows depends on the length of the prompt.
  EXPECT_EQ(m_out.rfind("[1b] footprint-pass calling claude (model=claude-sonnet-4-5)\n"
                        "  → claude -p (footprint-pass-1, ",
                        0),
            0u)
      << m_out;
  EXPECT_EQ(m_err, "");
}

TEST_F(FootprintPassRun, RetryFixesAValidationFailureAndWarnsPerAnswer) {
  // Both answers disagree with the 10-pin symbol, so each warns once.
  const std::string first = R"({"padCount": 0, "bodyDimensions": {"x": 3, "y": 3, "source_page": 0}})";
  const std::string second = R"({"package_name": "VSSOP-10", "padCount": 0, )" + k_dims + "}";
  m_claude.push_answer(first);
  m_claude.push_answer(second);
  auto pass = run(10);
  ASSERT_TRUE(pass) << pass.error().message;
  // The zero from the answer is kept and not replaced by the symbol's pin count.
  EXPECT_EQ(pass->padCount, 0u);

  ASSERT_EQ(m_claude.calls(), 2);
  // The second prompt repeats the first in full and adds only the complaint; the rejected answer
  // is not quoted.
  EXPECT_EQ(m_claude.prompt(2),
            footprint_prompt(m_ctx, pins(10)) + k_retry_intro + "bodyDimensions.source_page missing" + k_retry_outro);
  EXPECT_EQ(m_err, k_mismatch_warning +
                       "WARN: footprint-pass validation failed: bodyDimensions.source_page missing — retrying once\n" +
                       k_mismatch_warning);
  // Each answer has a raw file of its own, so the retry does not overwrite the first.
  EXPECT_EQ(cached("claude-footprint-raw.txt"), first);
  EXPECT_EQ(cached("claude-footprint-raw-retry.txt"), second);
}

TEST_F(FootprintPassRun, RetryThatStillFailsIsAnError) {
  m_claude.push_answer(R"({"padCount": 2})");
  m_claude.push_answer(R"({"padCount": 2, "bodyDimensions": {"source_page": 40}})");
  auto pass = run();
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().message, "footprint-pass validation failed after retry");
  ASSERT_NE(pass.error().cause, nullptr);
  // The cause is the complaint about the second answer. The first complaint differs, which shows
  // which of the two is reported.
  EXPECT_EQ(pass.error().cause->message, "leadDimensions missing");
  EXPECT_EQ(m_claude.prompt(2),
            footprint_prompt(m_ctx, pins(2)) + k_retry_intro + "bodyDimensions missing" + k_retry_outro);
}

TEST_F(FootprintPassRun, ErrorsThatAreNotRetried) {
  FakeReply failing;
  failing.err = "boom";
  failing.exit_code = 4;
  // Validation passes but `x` is missing: a reading error, no second call.
  const std::string no_x = R"({"package_name": "P", "padCount": 2, "bodyDimensions": {"y": 3, "source_page": 4},
                               "leadDimensions": {"source_page": 4}})";
  FakeReply turns;
  turns.out = R"({"type": "result", "subtype": "error_max_turns", "num_turns": 30})";
  // The last member is what the raw file must hold afterwards. A failed or stopped call leaves no
  // file, while an answer that cannot be parsed or read is saved before the step fails.
  const struct { const char* name; FakeReply reply; std::string want; std::string raw; } cases[] = {
      {"runner", failing, "claude CLI exited exit status: 4: boom", "<missing>"},
      {"turn limit", turns, "claude stopped: error_max_turns — the call reached its turn limit (30 turns)", "<missing>"},
      {"recovery", FakeReply{FakeClaude::envelope("{\"padCount\": 2,}")}, "parsing JSON: {\"padCount\": 2,}…",
       "{\"padCount\": 2,}"},
      {"reading", FakeReply{FakeClaude::envelope(no_x)}, "deserializing footprint-pass JSON", no_x},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // Removes the raw answer of the row before, so that a file found below was written by this
    // run. The overload with an error code does not throw.
    std::filesystem::remove(cache_dir(m_ctx) / "claude-footprint-raw.txt", ignored);
    // The fake goes on counting across the rows, so the difference is checked and not the total.
    int before = m_claude.calls();
    m_claude.push(c.reply);
    auto pass = run();
    ASSERT_FALSE(pass);
    EXPECT_EQ(pass.error().message, c.want);
    EXPECT_EQ(m_claude.calls(), before + 1);
    EXPECT_EQ(cached("claude-footprint-raw.txt"), c.raw);
  }
}

TEST_F(FootprintPassRun, ReadingErrorOnTheRetry) {
  m_claude.push_answer(R"({"padCount": 2})");
  // This passes validation but has no package_name, which only reading checks. The suffix (retry)
  // in the message tells that the second answer was the one that failed.
  m_claude.push_answer(R"({"padCount": 2, )" + k_dims + "}");
  auto pass = run();
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().message, "deserializing footprint-pass JSON (retry)");
  ASSERT_NE(pass.error().cause, nullptr);
  EXPECT_EQ(pass.error().cause->message, "missing field `package_name`");
}

using FootprintCache = PassTest;

TEST_F(FootprintCache, WritesTheRecordText) {
  auto pass = read_footprint_pass(json(k_valid));
  ASSERT_TRUE(pass) << pass.error().message;
  ASSERT_TRUE(write_footprint_cache(m_ctx, *pass));
  EXPECT_EQ(cached("claude-footprint-response.json"), footprint_cache_text(*pass));

  // With the directory gone the write must fail and not create it again, and the message gives the
  // full path of the file.
  std::filesystem::remove_all(cache_dir(m_ctx));
  auto written = write_footprint_cache(m_ctx, *pass);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message,
            "writing " + (cache_dir(m_ctx) / "claude-footprint-response.json").string());
}

}  // namespace
}  // namespace pinloom
