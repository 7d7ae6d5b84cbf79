/*
 * Checks how a prompt is sent to the command-line client and how its reply becomes an answer or an
 * error. The first tests hand text straight to the functions that unwrap the JSON envelope and
 * word a failure. The RunClaude tests then start a fake client whose queued reply sets its output,
 * exit code, signal or delay, so a reply has to be queued before the call that uses it. The runner
 * looks first at how the process ended and only then unwraps its output.
 */
#include "extract/claude_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "pass_fixture.h"
#include "support/captured_output.h"
#include "support/recorded_replies.h"

namespace pinloom {
namespace {

TEST(UnwrapEnvelope, PicksTheAnswerText) {
  const std::string raw_text = R"({"result": "", "note": "x"})";
  // The completion line is expected only when result holds a non-empty string. An empty or numeric
  // result falls back to text; if that is no usable string either, the whole output is the answer.
  // Neither fallback has a completion line.
  const struct {
    std::string output;
    std::string want;
    std::optional<std::string> line;
  } cases[] = {
      {R"({"is_error": false, "result": "A", "duration_ms": 1200, "total_cost_usd": 0.05})", "A",
       "  ← claude finished (1200 duration_ms, $0.05 cost)"},
      // Without the figures the line keeps its fixed words only.
      {R"({"result": "A"})", "A", "  ← claude finished ( duration_ms, $ cost)"},
      // The figures are shown as compact JSON, quotes and all.
      {R"({"result": "A", "duration_ms": "12", "total_cost_usd": {"usd": 1}})", "A",
       R"(  ← claude finished ("12" duration_ms, ${"usd":1} cost))"},
      // Only the boolean true marks an error envelope.
      {R"({"is_error": "true", "result": "A"})", "A", "  ← claude finished ( duration_ms, $ cost)"},
      {R"({"is_error": 1, "result": "A"})", "A", "  ← claude finished ( duration_ms, $ cost)"},
      {R"({"result": "", "text": "T"})", "T", std::nullopt},
      {R"({"result": 7, "text": "T"})", "T", std::nullopt},
      {raw_text, raw_text, std::nullopt},
      {R"({"text": 3})", R"({"text": 3})", std::nullopt},
      {"[1, 2]", "[1, 2]", std::nullopt},
      // A --verbose message array: its last "result" element is the envelope.
      {R"([{"type": "system", "subtype": "init"}, {"type": "result", "result": "old"},)"
       R"( {"type": "assistant", "message": {}}, {"type": "result", "result": "V", "duration_ms": 7}])",
       "V", "  ← claude finished (7 duration_ms, $ cost)"},
      {R"([{"type": "assistant", "result": "not an envelope"}])",
       R"([{"type": "assistant", "result": "not an envelope"}])", std::nullopt},
      {"Sure! {\"pins\": []}", "Sure! {\"pins\": []}", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto answer = unwrap_envelope(c.output);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->text, c.want);
    EXPECT_EQ(answer->finished_line, c.line);
  }
}

TEST(UnwrapEnvelope, ErrorEnvelopeFails) {
  // With is_error true the call fails even without a result: the message then ends after the
  // colon, and text is not used in its place. An api_error is added in brackets, an object as
  // compact JSON.
  const struct { std::string output; std::string want; } cases[] = {
      {R"({"is_error": true, "result": "Credit balance is too low"})",
       "claude CLI returned an error envelope: Credit balance is too low"},
      {R"({"is_error": true, "text": "ignored"})", "claude CLI returned an error envelope: "},
      {R"({"is_error": true, "result": "API Error: 529", "api_error": {"type": "overloaded_error"}})",
       R"(claude CLI returned an error envelope: API Error: 529 (api_error: {"type":"overloaded_error"}))"},
      {real_client_text("claude-print-logged-out.json"),
       "claude CLI returned an error envelope: Not logged in · Please run /login"},
      {R"([{"type": "system"}, {"type": "result", "is_error": true, "result": "Not logged in"}])",
       "claude CLI returned an error envelope: Not logged in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto answer = unwrap_envelope(c.output);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, c.want);
  }
}

TEST(UnwrapEnvelope, StoppedCallsSaySo) {
  // A stop is recognised by its subtype, even when is_error is false or absent. The brackets hold
  // only the figures that the envelope gives: turns and cost in the first row, the cost alone in
  // the last. The cap is the fixed limit handed to the client, so the amount spent can be higher.
  // Entries in errors follow after a colon.
  const struct { std::string output; std::string want; } cases[] = {
      {R"({"type": "result", "subtype": "error_max_budget_usd", "is_error": false, "num_turns": 9,)"
       R"( "total_cost_usd": 5.0213, "errors": []})",
       "claude stopped: error_max_budget_usd — the call reached its spending cap of $5.00 (9 turns, $5.0213 spent)"},
      {R"({"subtype": "error_max_turns", "is_error": true, "num_turns": 30, "errors": ["Reached max turns"]})",
       "claude stopped: error_max_turns — the call reached its turn limit (30 turns): Reached max turns"},
      // An unknown stop is still a stop; a stop's leftover `result` is not shown.
      {R"({"subtype": "error_during_execution", "result": "half an answer"})",
       "claude stopped: error_during_execution"},
      {R"([{"type": "result", "subtype": "error_max_budget_usd", "total_cost_usd": 5.1}])",
       "claude stopped: error_max_budget_usd — the call reached its spending cap of $5.00 ($5.1 spent)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto answer = unwrap_envelope(c.output);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, c.want);
  }
  // "success" is no stop, whatever else the envelope says.
  auto done = unwrap_envelope(R"({"subtype": "success", "result": "A"})");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->text, "A");
}

TEST(ClientFailureMessage, StandardErrorElseTheEnvelopesReason) {
  const std::string logged_out = real_client_text("claude-print-logged-out.json");
  // The reason is taken from standard output only when standard error is blank. Output that is no
  // envelope, such as Killed, is not quoted, so the message ends after the colon. The status text
  // is passed in ready-made, which is why the wording reads exited exit status.
  const struct {
    const char* name;
    std::string out;
    std::string err;
    std::string want;
  } cases[] = {
      {"stderr wins", logged_out, "rate limited\n", "claude CLI exited exit status: 1: rate limited\n"},
      {"recorded logged-out reply", logged_out, "", "claude CLI exited exit status: 1: Not logged in · Please run /login"},
      {"blank stderr counts as empty", logged_out, " \n",
       "claude CLI exited exit status: 1: Not logged in · Please run /login"},
      {"api_error", R"({"is_error": true, "result": "API Error: Can't reach the API server", "api_error": "ECONNREFUSED"})",
       "", "claude CLI exited exit status: 1: API Error: Can't reach the API server (api_error: ECONNREFUSED)"},
      {"api_error alone", R"({"is_error": true, "api_error": "ECONNREFUSED"})", "",
       "claude CLI exited exit status: 1: api_error: ECONNREFUSED"},
      {"verbose array", R"([{"type": "system"}, {"type": "result", "is_error": true, "result": "Not logged in"}])", "",
       "claude CLI exited exit status: 1: Not logged in"},
      {"budget stop", R"({"subtype": "error_max_budget_usd", "is_error": true, "total_cost_usd": 5.02})", "",
       "claude CLI exited exit status: 1: claude stopped: error_max_budget_usd — the call reached its spending cap "
       "of $5.00 ($5.02 spent)"},
      {"no envelope", "Killed", "", "claude CLI exited exit status: 1: "},
      {"nothing at all", "", "", "claude CLI exited exit status: 1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client_failure_message("exit status: 1", c.out, c.err), c.want);
  }
}

using RunClaude = PassTest;

TEST_F(RunClaude, SendsPromptOnStdinWithFixedArguments) {
  m_claude.push_answer("the answer");
  // The non-ASCII letters and the final newline show that the prompt reaches standard input byte
  // for byte, with nothing trimmed or re-encoded.
  const std::string prompt = "Read the PDF.\nÜmlaut — and a trailing newline\n";
  CapturedOutput capture;
  auto answer = run_claude(prompt, "claude-opus-4-7", "symbol-pass-1", m_ctx.chip_dir);
  // The capture ends before the assertions, so that a failure report goes to the real output.
  std::string out = capture.stop().out;

  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, "the answer");
  ASSERT_EQ(m_claude.calls(), 1);
  // Calls are counted from 1. The prompt must not appear among the arguments, since it goes
  // through standard input.
  EXPECT_EQ(m_claude.argv(1),
            (std::vector<std::string>{"claude", "-p", "--output-format", "json", "--model", "claude-opus-4-7",
                                      "--add-dir", m_ctx.chip_dir.string(), "--max-budget-usd", "5.00"}));
  EXPECT_EQ(m_claude.prompt(1), prompt);
  // The figure is a count of bytes, so the Ü adds 2 to it and the dash 3.
  EXPECT_EQ(out, "  → claude -p (symbol-pass-1, " + std::to_string(prompt.size()) +
                     " chars prompt, add-dir=" + m_ctx.chip_dir.string() +
                     ")\n  ← claude finished (1200 duration_ms, $0.05 cost)\n");
}

TEST_F(RunClaude, RawOutputIsTheAnswerWithoutCompletionLine) {
  // Output that is no envelope is passed on whole, code fence included. In the second row 0xc3
  // opens a two-byte sequence that the space does not continue, so that byte alone is replaced and
  // the space survives.
  const struct { std::string out; std::string want; } cases[] = {
      {"```json\n{\"pins\": []}\n```\n", "```json\n{\"pins\": []}\n```\n"},
      // Bytes that are not UTF-8 become U+FFFD.
      {"caf\xc3 ok \xff", "caf\uFFFD ok \uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    m_claude.push(FakeReply{c.out});
    CapturedOutput capture;
    auto answer = run_claude("p", "m", "footprint-pass-1", m_ctx.chip_dir);
    std::string out = capture.stop().out;
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, c.want);
    // This arrow belongs to the completion line; the line that announces the call has the one
    // pointing right.
    EXPECT_EQ(out.find("←"), std::string::npos) << out;
  }
}

TEST_F(RunClaude, DrainsLargeOutputOnBothStreams) {
  // Far beyond a pipe's buffer on each stream, written interleaved.
  std::string result(300000, 'r');
  // If the runner read one stream to its end before the other, the client would block on the full
  // second pipe, and each side would wait for the other for ever.
  FakeReply reply{FakeClaude::envelope(result), std::string(300000, 'e')};
  m_claude.push(reply);
  CapturedOutput capture;
  auto answer = run_claude("p", "m", "symbol-pass-1", m_ctx.chip_dir);
  capture.stop();
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(*answer, result);
}

TEST_F(RunClaude, ClientFailuresBecomeErrors) {
  FakeReply exit2;
  exit2.err = "rate limited\n";
  exit2.exit_code = 2;
  FakeReply killed;
  // A complete envelope is written before the signal, which shows that output from a killed client
  // is not taken as an answer.
  killed.out = FakeClaude::envelope("half");
  killed.err = "partial";
  killed.signal = SIGKILL;
  FakeReply envelope_then_exit1;
  envelope_then_exit1.out = R"({"is_error": true, "result": "boom"})";
  envelope_then_exit1.exit_code = 1;
  FakeReply error_envelope;
  error_envelope.out = R"({"type": "result", "is_error": true, "result": "Credit balance is too low"})";
  FakeReply bad_stderr;
  bad_stderr.err = "bad \xff\n";
  bad_stderr.exit_code = 3;
  // The rows with an exit code or a signal fail on that alone. The row with only an error envelope
  // exits normally and fails later, while unwrapping, hence its different wording.
  const struct { FakeReply reply; std::string want; } cases[] = {
      {exit2, "claude CLI exited exit status: 2: rate limited\n"},
      {killed, "claude CLI exited signal: 9: partial"},
      // The exit status is looked at before the envelope, which then gives
      // the reason when standard error is empty.
      {envelope_then_exit1, "claude CLI exited exit status: 1: boom"},
      {logged_out_reply(), "claude CLI exited exit status: 1: Not logged in · Please run /login"},
      {error_envelope, "claude CLI returned an error envelope: Credit balance is too low"},
      {bad_stderr, "claude CLI exited exit status: 3: bad \uFFFD\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    m_claude.push(c.reply);
    CapturedOutput capture;
    auto answer = run_claude("p", "m", "symbol-pass-1", m_ctx.chip_dir);
    capture.stop();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, c.want);
  }
}

TEST_F(RunClaude, MissingClientIsASpawnError) {
  // With the client out of reach no process starts, so no call is recorded and the system's own
  // reason becomes the cause.
  m_claude.hide();
  CapturedOutput capture;
  auto answer = run_claude("p", "m", "symbol-pass-1", m_ctx.chip_dir);
  capture.stop();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "spawning `claude -p` — is the claude CLI on PATH?");
  ASSERT_NE(answer.error().cause, nullptr);
  EXPECT_NE(answer.error().cause->message.find("No such file"), std::string::npos);
  EXPECT_EQ(m_claude.calls(), 0);
}

TEST_F(RunClaude, ClientClosingItsInputGivesTheBareWriteError) {
  FakeReply deaf;
  deaf.read_stdin = false;
  m_claude.push(deaf);
  // Bigger than a pipe's buffer, so the write must meet the closed end.
  CapturedOutput capture;
  auto answer = run_claude(std::string(1 << 20, 'p'), "m", "symbol-pass-1", m_ctx.chip_dir);
  capture.stop();
  ASSERT_FALSE(answer);
  // The write error comes through as it is, with no context added. Writing to a closed pipe also
  // raises SIGPIPE, which by default would end the test process, so the runner has to get the
  // error code instead.
  EXPECT_EQ(answer.error().message, "Broken pipe (os error 32)");
  EXPECT_EQ(answer.error().cause, nullptr);
}

TEST_F(RunClaude, ClientPastItsTimeLimitIsStopped) {
  FakeReply silent;
  // The sleep is far longer than the one-second limit passed below, so it must be the limit that
  // ends the call.
  silent.sleep_seconds = 60;
  m_claude.push(silent);
  CapturedOutput capture;
  auto answer = run_claude("p", "m", "symbol-pass-1", m_ctx.chip_dir, std::chrono::seconds(1));
  std::string out = capture.stop().out;
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "claude CLI timed out after 1 s");
  const int pid = m_claude.pid(1);
  // A positive pid proves that the client had started. Without it the check below would pass for a
  // /proc path that never existed. A child that was killed but not reaped would still have its
  // entry there.
  ASSERT_GT(pid, 0);
  // Our own child, so killed and reaped before the call returned.
  EXPECT_FALSE(std::ifstream("/proc/" + std::to_string(pid) + "/stat").good()) << "the client outlived its limit";
  // Captured output is no terminal: no waiting line, nothing but the call.
  EXPECT_EQ(out.find("waiting"), std::string::npos) << out;
}

TEST_F(RunClaude, FloodedStandardErrorIsQuotedByItsEnd) {
  FakeReply flood;
  // The text is 500 letters over the limit plus the 11 bytes of the last line, so 511 bytes must
  // be cut. They are cut from the front, because the reason stands at the end.
  flood.err = std::string(k_max_claude_stderr + 500, 'e') + "the reason\n";
  flood.exit_code = 1;
  m_claude.push(flood);
  CapturedOutput capture;
  auto answer = run_claude("p", "m", "symbol-pass-1", m_ctx.chip_dir);
  capture.stop();
  ASSERT_FALSE(answer);
  const std::string prefix = "claude CLI exited exit status: 1: [511 bytes cut] ";
  ASSERT_EQ(answer.error().message.substr(0, prefix.size()), prefix);
  // The limit applies to the quoted text alone; the prefix with the note about the cut comes on
  // top.
  EXPECT_EQ(answer.error().message.size(), prefix.size() + k_max_claude_stderr);
  EXPECT_EQ(answer.error().message.substr(answer.error().message.size() - 11), "the reason\n");

  // An answer beyond the limit is no answer: its start, the envelope's, is gone.
  m_claude.push(FakeReply{FakeClaude::envelope(std::string(k_max_claude_stdout, 'r'))});
  // The result alone is as long as the limit, and the envelope around it pushes the output over.
  CapturedOutput again;
  auto flooded = run_claude("p", "m", "symbol-pass-1", m_ctx.chip_dir);
  again.stop();
  ASSERT_FALSE(flooded);
  // rfind with position 0 matches only at the start of the message, which leaves the byte count
  // after the bracket open.
  EXPECT_EQ(flooded.error().message.rfind("claude CLI wrote more than 16 MiB to standard output (", 0), 0u)
      << flooded.error().message;
}

}  // namespace
}  // namespace pinloom
