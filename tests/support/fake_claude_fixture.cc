#include "fake_claude_fixture.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pinloom {

static std::optional<std::string> get_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

static void restore_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

static void write_bytes(const std::filesystem::path& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) ADD_FAILURE() << "fake claude: cannot write " << path;
}

static std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FakeClaude::FakeClaude() {
  // The tool ignores SIGPIPE in main(); code under test that writes to a
  // client which closed its input must see EPIPE here too, not die.
  std::signal(SIGPIPE, SIG_IGN);
  m_dir = m_root / "queue";
  m_bin = m_root / "bin";
  std::error_code error;
  std::filesystem::create_directories(m_dir, error);
  std::filesystem::create_directories(m_bin, error);
  std::filesystem::create_symlink(PINLOOM_TEST_FAKE_CLAUDE, m_bin / "claude", error);
  if (error) ADD_FAILURE() << "fake claude: cannot set up " << m_root.path() << ": " << error.message();

  m_old_path = get_env("PATH");
  m_old_queue = get_env("FAKE_CLAUDE_DIR");
  std::string path = m_bin.string();
  if (m_old_path && !m_old_path->empty()) path += ":" + *m_old_path;
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("FAKE_CLAUDE_DIR", m_dir.c_str(), 1);
}

FakeClaude::~FakeClaude() {
  restore_env("PATH", m_old_path);
  restore_env("FAKE_CLAUDE_DIR", m_old_queue);
}

void FakeClaude::write_reply(const std::string& prefix, const FakeReply& reply) const {
  write_bytes(m_dir / (prefix + "stdout"), reply.out);
  write_bytes(m_dir / (prefix + "stderr"), reply.err);
  if (reply.signal != 0) write_bytes(m_dir / (prefix + "signal"), std::to_string(reply.signal));
  if (!reply.read_stdin) write_bytes(m_dir / (prefix + "no-stdin"), "");
  if (reply.sleep_seconds > 0) write_bytes(m_dir / (prefix + "sleep"), std::to_string(reply.sleep_seconds));
  if (reply.leave_grandchild) write_bytes(m_dir / (prefix + "grandchild"), "");
  // Written last: its presence marks the reply as complete.
  write_bytes(m_dir / (prefix + "exit"), std::to_string(reply.exit_code));
}

void FakeClaude::push(const FakeReply& reply) { write_reply(std::to_string(++m_scripted) + ".", reply); }

void FakeClaude::push_answer(std::string_view answer) {
  FakeReply reply;
  reply.out = envelope(answer);
  push(reply);
}

void FakeClaude::set_default(const FakeReply& reply) { write_reply("default.", reply); }

static std::string chip_prefix(const std::string& chip) { return "chips/" + chip + "/"; }

void FakeClaude::push_for(const std::string& chip, const FakeReply& reply) {
  std::error_code ignored;
  std::filesystem::create_directories(m_dir / chip_prefix(chip), ignored);
  write_reply(chip_prefix(chip) + std::to_string(++m_scripted_for[chip]) + ".", reply);
}

void FakeClaude::set_default_for(const std::string& chip, const FakeReply& reply) {
  std::error_code ignored;
  std::filesystem::create_directories(m_dir / chip_prefix(chip), ignored);
  write_reply(chip_prefix(chip) + "default.", reply);
}

int FakeClaude::calls_for(const std::string& chip) const {
  int n = 0;
  std::error_code ignored;
  while (std::filesystem::exists(m_dir / chip_prefix(chip) / (std::to_string(n + 1) + ".claim"), ignored)) ++n;
  return n;
}

void FakeClaude::hide() {
  std::error_code ignored;
  std::filesystem::remove(m_bin / "claude", ignored);
  std::string kept = m_bin.string();
  std::stringstream entries(m_old_path.value_or(""));
  std::string entry;
  while (std::getline(entries, entry, ':')) {
    if (entry.empty() || std::filesystem::exists(std::filesystem::path(entry) / "claude", ignored)) continue;
    kept += ":" + entry;
  }
  ::setenv("PATH", kept.c_str(), 1);
}

int FakeClaude::calls() const {
  int n = 0;
  std::error_code ignored;
  while (std::filesystem::exists(m_dir / (std::to_string(n + 1) + ".argv"), ignored)) ++n;
  return n;
}

std::vector<std::string> FakeClaude::argv(int call) const {
  std::string raw = read_bytes(m_dir / (std::to_string(call) + ".argv"));
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1) {
    args.push_back(raw.substr(start, end - start));
  }
  return args;
}

std::string FakeClaude::prompt(int call) const { return read_bytes(m_dir / (std::to_string(call) + ".stdin")); }

static int recorded_pid(const std::filesystem::path& path) {
  const std::string text = read_bytes(path);
  return text.empty() ? -1 : std::atoi(text.c_str());
}

int FakeClaude::pid(int call) const { return recorded_pid(m_dir / (std::to_string(call) + ".pid")); }

int FakeClaude::grandchild_pid(int call) const {
  return recorded_pid(m_dir / (std::to_string(call) + ".grandchild-pid"));
}

std::string FakeClaude::envelope(std::string_view result) {
  nlohmann::ordered_json env = {{"type", "result"},       {"subtype", "success"},
                                {"is_error", false},      {"duration_ms", 1200},
                                {"total_cost_usd", 0.05}, {"result", std::string(result)}};
  return env.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace pinloom
