// `pinloom batch` run as a user would, over a generated library whose chips
// end every way a chip can: extracted, refused, a failing client, a broken
// info.json. The fake client answers each chip from a queue of its own, so
// the order in which concurrent extractions call it does not matter.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <unistd.h>

#include "platform/fs.h"
#include "platform/json_io.h"
#include "support/fake_claude_fixture.h"
#include "support/mini_pdf.h"
#include "support/recorded_replies.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::vector<std::string> k_good = {"GOOD1", "GOOD2", "GOOD3"};
const std::string k_refusal = "I am unable to proceed: this PDF is a user guide, not the datasheet.\nIt has no pinout.";

class BatchE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_dir.path();
    m_library = m_root / "library";
    fs::create_directories(m_library);
  }

  void make_chip(const std::string& name, const std::string& info = "{}") {
    fs::create_directories(m_library / name);
    ASSERT_TRUE(write_file(m_library / name / "info.json", info));
    ASSERT_TRUE(write_file(m_library / name / (name + ".pdf"), make_pdf(3)));
  }

  // Three good chips, one whose datasheet is refused (with a module
  // datasheet beside it), one whose client fails, one with a broken info.json.
  void make_library(FakeClaude& claude) {
    for (const auto& name : k_good) {
      make_chip(name);
      claude.push_for(name, symbol_reply());
      claude.push_for(name, footprint_reply());
    }
    make_chip("REFUSES");
    ASSERT_TRUE(write_file(m_library / "REFUSES" / "REFUSES-module-datasheet.pdf", make_pdf(2)));
    FakeReply refusal;
    refusal.out = FakeClaude::envelope(k_refusal);
    claude.set_default_for("REFUSES", refusal);
    make_chip("FAILS");
    FakeReply failing;
    failing.err = "rate limited\n";
    failing.exit_code = 1;
    claude.set_default_for("FAILS", failing);
    make_chip("BADINFO", "{\"mpn\": ");
    claude.set_default_for("BADINFO", failing);  // never asked: the run stops before any call
  }

  ProgramRun batch(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"batch", m_library.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_pinloom(args);
  }

  // The summary file's records by directory, each record checked for its keys
  // in order.
  std::map<std::string, nlohmann::json> records(const std::string& name = "pinloom-batch-summary.jsonl") const {
    std::map<std::string, nlohmann::json> by_directory;
    auto text = read_file(m_library / name);
    EXPECT_TRUE(text) << name;
    if (!text) return by_directory;
    std::size_t start = 0;
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
      auto record = parse_json_ordered(std::string_view(*text).substr(start, end - start));
      EXPECT_TRUE(record) << text->substr(start, end - start);
      if (!record) continue;
      std::vector<std::string> keys;
      for (auto it = record->begin(); it != record->end(); ++it) keys.push_back(it.key());
      EXPECT_EQ(keys, (std::vector<std::string>{"directory", "status", "exit_code", "signal", "cached", "seconds",
                                                "summary", "result_document"}));
      by_directory[(*record)["directory"].get<std::string>()] = nlohmann::json::parse(record->dump());
    }
    EXPECT_EQ(start, text->size()) << "the last record is not a whole line";
    return by_directory;
  }

  std::string result_path(const std::string& chip) const {
    return (m_library / chip / (chip + "-extraction.result.json")).string();
  }

  ScopedTempDir m_dir{"batch"};
  fs::path m_root, m_library;
};

TEST_F(BatchE2E, EveryChipGetsItsStatusRecordAndTheWorstSetsTheExit) {
  FakeClaude claude;
  make_library(claude);
  fs::create_directories(m_library / "notes");  // neither a PDF named after it nor info.json
  auto r = batch({"--jobs", "3", "--json-only"});
  EXPECT_EQ(r.status, 3) << r.out << r.err;

  auto by = records();
  ASSERT_EQ(by.size(), 6u);
  for (const auto& name : k_good) {
    SCOPED_TRACE(name);
    EXPECT_EQ(by[name]["status"], "ok");
    EXPECT_EQ(by[name]["exit_code"], 0);
    EXPECT_EQ(by[name]["cached"], false);
    EXPECT_EQ(by[name]["result_document"], result_path(name));
    EXPECT_EQ(by[name]["summary"].get<std::string>().rfind(name + " — 10 pins", 0), 0u) << by[name]["summary"];
    EXPECT_EQ(claude.calls_for(name), 2);
    EXPECT_NE(r.out.find("OK: [" ), std::string::npos);
    EXPECT_NE(r.out.find("] " + name + " ok ("), std::string::npos) << r.out;
  }
  EXPECT_EQ(by["REFUSES"]["status"], "needs_better_pdf");
  EXPECT_EQ(by["REFUSES"]["exit_code"], 2);
  EXPECT_EQ(by["REFUSES"]["result_document"], result_path("REFUSES"));
  EXPECT_EQ(by["FAILS"]["status"], "unrecoverable");
  EXPECT_EQ(by["FAILS"]["exit_code"], 3);
  EXPECT_EQ(by["FAILS"]["summary"], "FAILS — unrecoverable: symbol_pass_error");
  EXPECT_EQ(by["BADINFO"]["status"], "unrecoverable");
  EXPECT_EQ(by["BADINFO"]["exit_code"], 3);
  EXPECT_EQ(by["BADINFO"]["summary"], "parsing info.json (no result document; exit status 3)");
  EXPECT_TRUE(by["BADINFO"]["result_document"].is_null());
  EXPECT_EQ(claude.calls_for("BADINFO"), 0);
  for (const auto& [name, record] : by) EXPECT_GE(record["seconds"].get<double>(), 0.0) << name;

  // One line per chip, the not-ok ones as errors, then the closing line; no
  // progress text and no table under --json-only.
  EXPECT_NE(r.err.find("ERROR: [" ), std::string::npos);
  EXPECT_NE(r.err.find("] REFUSES needs_better_pdf ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("] BADINFO unrecoverable ("), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("chips that need"), std::string::npos);
  EXPECT_EQ(r.out.find("batch: 6 chip directories"), std::string::npos);
  const std::string closing = "ERROR: batch: 6 chips in ";
  ASSERT_NE(r.err.find(closing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": 3 ok, 1 needs_better_pdf, 2 unrecoverable (0 cached) — summary in " +
                       (m_library / "pinloom-batch-summary.jsonl").string() + "\n"),
            std::string::npos)
      << r.err;

  // Without --json-only, a pipe gets the same lines, the opening line and the
  // table of what needs a person.
  auto again = batch({"--jobs", "2"});
  EXPECT_EQ(again.status, 3);
  EXPECT_EQ(again.out.rfind("batch: 6 chip directories in " + m_library.string() + ", 2 at a time; summary → ", 0),
            0u)
      << again.out;
  EXPECT_NE(again.out.find("chips that need a better PDF or a person (3):\n"
                           "  BADINFO  unrecoverable     parsing info.json\n"
                           "  FAILS    unrecoverable     symbol_pass_error: claude CLI exited exit status: 1: "
                           "rate limited\\n\n"
                           "  REFUSES  needs_better_pdf  try --pdf " +
                           (m_library / "REFUSES" / "REFUSES-module-datasheet.pdf").string() + "\n"),
            std::string::npos)
      << again.out;
}

TEST_F(BatchE2E, ASecondRunReusesFinishedChipsAndKeepsTheFirstSummary) {
  FakeClaude claude;
  make_library(claude);
  ASSERT_EQ(batch({"--json-only"}).status, 3);
  const auto first = read_file(m_library / "pinloom-batch-summary.jsonl");
  ASSERT_TRUE(first);
  const int calls = claude.calls();
  // GOOD3's run now stops before it starts (its cache directory became a
  // link), leaving the first run's ok document in place: that document is no
  // answer for this run.
  const fs::path cache = m_library / "GOOD3" / ".pinloom-cache";
  fs::rename(cache, m_root / "moved-cache");
  fs::create_directory_symlink(m_root / "moved-cache", cache);

  auto r = batch({"--json-only"});
  EXPECT_EQ(r.status, 3);
  auto by = records();
  ASSERT_EQ(by.size(), 6u);
  for (const auto& name : k_good) EXPECT_EQ(claude.calls_for(name), 2) << name << " called the client again";
  for (const auto& name : {"GOOD1", "GOOD2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(by[name]["status"], "ok");
    EXPECT_EQ(by[name]["cached"], true);
    EXPECT_EQ(by[name]["result_document"], result_path(name));
  }
  EXPECT_EQ(by["GOOD3"]["status"], "unrecoverable");
  EXPECT_EQ(by["GOOD3"]["cached"], false);
  EXPECT_TRUE(by["GOOD3"]["result_document"].is_null());
  EXPECT_EQ(by["GOOD3"]["summary"],
            cache.string() + " is a symbolic link — refusing to write through it (no result document; exit status 3)");
  fs::remove(cache);
  fs::rename(m_root / "moved-cache", cache);
  // Only a successful extraction is reused: the refused and the failed chip
  // are tried again, and nothing else is.
  EXPECT_EQ(claude.calls() - calls, claude.calls_for("REFUSES") / 2 + claude.calls_for("FAILS") / 2);
  EXPECT_EQ(by["REFUSES"]["cached"], false);
  EXPECT_EQ(read_file(m_library / "pinloom-batch-summary.jsonl.previous").value_or(""), *first);

  // --force runs every chip again.
  for (const auto& name : k_good) {
    claude.push_for(name, symbol_reply());
    claude.push_for(name, footprint_reply());
  }
  EXPECT_EQ(batch({"--json-only", "--force"}).status, 3);
  for (const auto& name : k_good) EXPECT_EQ(claude.calls_for(name), 4) << name;
  for (const auto& name : k_good) EXPECT_EQ(records()[name]["cached"], false) << name;
}

TEST_F(BatchE2E, AllGoodExitsZeroAndAResumedRunCallsNothing) {
  FakeClaude claude;
  for (const auto& name : k_good) {
    make_chip(name);
    claude.push_for(name, symbol_reply());
    claude.push_for(name, footprint_reply());
  }
  auto r = batch({"--json-only"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("OK: batch: 3 chips in "), std::string::npos) << r.out;
  const int calls = claude.calls();
  EXPECT_EQ(calls, 6);
  auto again = batch({"--json-only"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(claude.calls(), calls);
  EXPECT_NE(again.out.find(": 3 ok, 0 needs_better_pdf, 0 unrecoverable (3 cached)"), std::string::npos)
      << again.out;
}

TEST_F(BatchE2E, ShardsPartitionTheLibrary) {
  // Chips that stop before any model call keep this quick; the split is all
  // that is looked at.
  std::set<std::string> all;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "PART" + std::to_string(i);
    make_chip(name, "not json");
    all.insert(name);
  }
  std::set<std::string> seen;
  std::size_t total = 0;
  for (int k = 1; k <= 3; ++k) {
    const std::string shard = std::to_string(k) + "/3";
    SCOPED_TRACE(shard);
    auto r = batch({"--json-only", "--shard", shard});
    const auto by = records("pinloom-batch-summary." + std::to_string(k) + "-of-3.jsonl");
    EXPECT_EQ(r.status, by.empty() ? 0 : 3) << r.err;
    for (const auto& [name, record] : by) seen.insert(name);
    total += by.size();
  }
  EXPECT_EQ(seen, all);
  EXPECT_EQ(total, all.size()) << "a chip landed in two shards";
  EXPECT_FALSE(fs::exists(m_library / "pinloom-batch-summary.jsonl"));
}

// Interrupted (SIGTERM) or killed outright (SIGKILL) once the first chip is
// done and two slow clients are at work: no client or extraction outlives the
// batch, and the summary keeps the finished chip.
TEST_F(BatchE2E, InterruptionLeavesNoProcessAndKeepsTheSummary) {
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    m_library = m_root / ("library-" + std::to_string(sig));
    FakeClaude claude;
    make_chip("AQUICK");
    claude.push_for("AQUICK", symbol_reply());
    claude.push_for("AQUICK", footprint_reply());
    FakeReply slow = symbol_reply();
    slow.sleep_seconds = 120;
    for (const char* name : {"BSLOW", "CSLOW", "DSLOW", "ESLOW"}) {
      make_chip(name);
      claude.set_default_for(name, slow);
    }
    auto run = start_pinloom({"batch", m_library.string(), "--jobs", "2", "--json-only"});
    auto summary_lines = [&] {
      const auto text = read_file(m_library / "pinloom-batch-summary.jsonl").value_or("");
      return std::count(text.begin(), text.end(), '\n');
    };
    auto slow_clients = [&] {
      int n = 0;
      for (const char* name : {"BSLOW", "CSLOW", "DSLOW", "ESLOW"}) n += claude.calls_for(name);
      return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + seconds(60);
    while ((summary_lines() < 1 || slow_clients() < 2) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(summary_lines(), 1);
    ASSERT_EQ(slow_clients(), 2);
    // Each client records its pid first thing; give the slow ones a moment.
    std::vector<int> pids;
    for (int call = 1; call <= claude.calls(); ++call) {
      for (int i = 0; i < 100 && claude.pid(call) <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pids.push_back(claude.pid(call));
    }
    run.signal(sig);
    ProgramRun r = run.wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + sig);
    if (sig == SIGTERM) {
      EXPECT_NE(r.err.find("ERROR: batch stopped by SIGTERM after 1 of 5 chips: 1 ok, 0 needs_better_pdf, "
                           "0 unrecoverable (0 cached); 2 stopped unfinished, 2 not started — summary in "),
                std::string::npos)
          << r.err;
    }

    auto by = records();
    ASSERT_EQ(by.size(), 1u);
    EXPECT_EQ(by["AQUICK"]["status"], "ok");
    EXPECT_EQ(slow_clients(), 2) << "a chip was started after the interruption";
    for (int pid : pids) {
      ASSERT_GT(pid, 0);
      EXPECT_TRUE(wait_until_gone(pid, seconds(10))) << "client " << pid << " outlived the batch";
    }
    // No extraction of this library is left running either.
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string pid = entry.path().filename().string();
      if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string cmdline = read_file(entry.path() / "cmdline").value_or("");
      if (cmdline.find(m_library.string()) == std::string::npos) continue;
      EXPECT_TRUE(wait_until_gone(std::stoi(pid), seconds(10))) << "still running: " << cmdline;
    }
    // The stopped chips are not done: no result document stands in for them.
    for (const char* name : {"BSLOW", "CSLOW"}) EXPECT_FALSE(fs::exists(result_path(name))) << name;
  }
}

TEST_F(BatchE2E, ATerminalShowsOneLineUpdatedInPlace) {
  make_chip("ONE", "not json");
  make_chip("TWO\r\x1b[2KX", "not json");
  const std::vector<std::string> env{"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  auto r = run_pinloom({"batch", m_library.string()}, RunOptions{.env = env, .terminal = true});
  EXPECT_EQ(r.status, 3) << r.out;
  // The progress line is redrawn with a carriage return and an erase, in
  // cyan; chips get no line of their own.
  EXPECT_NE(r.out.find("\r\x1b[36m[2/2] ok 0 · needs_better_pdf 0 · unrecoverable 2 · 0 running · "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("ERROR:\x1b[0m [1/2]"), std::string::npos) << r.out;
  // A directory name cannot steer the terminal; the table still lines up.
  EXPECT_NE(r.out.find("  ONE     unrecoverable     parsing info.json"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  TWO\\rX  unrecoverable     parsing info.json"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\x1b[2K"), std::string::npos);
}

TEST_F(BatchE2E, WhatStopsTheBatchBeforeAnyChip) {
  fs::create_directories(m_root / "empty");
  auto missing = run_pinloom({"batch", (m_root / "nope").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "ERROR: library dir not found: " + (m_root / "nope").string() + "\n");
  auto empty = run_pinloom({"batch", (m_root / "empty").string()});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "ERROR: no chip directories in " + (m_root / "empty").string() +
                           " (a chip directory holds a PDF named after it or an info.json)\n");

  // Another batch of the same shard is writing the summary.
  make_chip("ONE", "not json");
  {
    auto held = lock_file(m_library / ".pinloom-batch-summary.jsonl.lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(held && *held);
    auto busy = batch({"--json-only"});
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.err, "ERROR: another pinloom batch is writing " +
                            (m_library / "pinloom-batch-summary.jsonl").string() + "\n");
    // Another shard has a summary of its own.
    EXPECT_EQ(batch({"--json-only", "--shard", "1/1"}).status, 3);
  }

  // Links where the summary and its predecessor go are moved, never written
  // through.
  ASSERT_TRUE(write_file(m_root / "target", "kept"));
  fs::create_symlink(m_root / "target", m_library / "pinloom-batch-summary.jsonl.previous");
  fs::create_symlink(m_root / "target", m_library / "pinloom-batch-summary.jsonl");
  EXPECT_EQ(batch({"--json-only"}).status, 3);
  EXPECT_EQ(read_file(m_root / "target").value_or(""), "kept");
  EXPECT_FALSE(fs::is_symlink(m_library / "pinloom-batch-summary.jsonl"));
  EXPECT_EQ(records().size(), 1u);
}

}  // namespace
}  // namespace pinloom
