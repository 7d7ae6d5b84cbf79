#include "extract/claude_runner.h"

#include "cli/console.h"
#include "platform/json_io.h"
#include "platform/subprocess.h"
#include "platform/text.h"

#include <nlohmann/json.hpp>

namespace pinloom {

std::vector<std::string> claude_argv(const std::string& model, const std::filesystem::path& add_dir) {
  return {"claude", "-p", "--output-format", "json", "--model", model,
          "--add-dir", add_dir.string(), "--max-budget-usd", "5.00"};
}

// The member as compact JSON (a string keeps its quotes), or "" when absent.
static std::string compact_member(const nlohmann::json& envelope, const char* key) {
  auto it = envelope.find(key);
  if (it == envelope.end()) return "";
  return to_compact_json(*it);
}

Result<ClaudeAnswer> unwrap_envelope(std::string_view output_text) {
  auto parsed = parse_json(output_text);
  // A model answer printed without an envelope is the answer itself.
  if (!parsed) return ClaudeAnswer{std::string(output_text), std::nullopt};
  const nlohmann::json& envelope = *parsed;
  if (!envelope.is_object()) return ClaudeAnswer{std::string(output_text), std::nullopt};

  auto is_error = envelope.find("is_error");
  bool error_envelope = is_error != envelope.end() && is_error->is_boolean() && is_error->get<bool>();
  std::string result = string_member(envelope, "result").value_or("");
  if (error_envelope) return fail("claude CLI returned an error envelope: " + result);

  if (!result.empty()) {
    std::string line = "  \u2190 claude finished (" + compact_member(envelope, "duration_ms") +
                       " duration_ms, $" + compact_member(envelope, "total_cost_usd") + " cost)";
    return ClaudeAnswer{std::move(result), std::move(line)};
  }
  if (auto text = string_member(envelope, "text")) return ClaudeAnswer{std::move(*text), std::nullopt};
  return ClaudeAnswer{std::string(output_text), std::nullopt};
}

Result<std::string> run_claude(const std::string& prompt, const std::string& model,
                               const std::string& label, const std::filesystem::path& add_dir) {
  print_progress("  \u2192 claude -p (" + label + ", " + std::to_string(prompt.size()) +
                 " chars prompt, add-dir=" + path_display(add_dir) + ")");

  auto child = Subprocess::spawn(claude_argv(model, add_dir), /*pipe_stdin=*/true);
  if (!child) return fail(child.error(), "spawning `claude -p` \u2014 is the claude CLI on PATH?");
  if (!child->has_stdin()) return fail("claude stdin");
  // The child is killed and reaped when `child` goes out of scope.
  if (auto sent = child->write_stdin(prompt); !sent) return fail(sent.error());

  auto done = child->finish();
  if (!done) return fail(done.error(), "waiting for claude");
  // The exit status comes first: a failed client may still print an envelope.
  if (!done->exited_ok()) {
    return fail("claude CLI exited " + done->status_text() + ": " + utf8_lossy(done->err));
  }

  auto answer = unwrap_envelope(utf8_lossy(done->out));
  if (!answer) return fail(answer.error());
  if (answer->finished_line) print_progress(*answer->finished_line);
  return std::move(answer->text);
}

}  // namespace pinloom
