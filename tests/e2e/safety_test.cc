// What an interrupted, concurrent or hostile run leaves behind: `pinloom`
// killed at every write point, two runs on one directory at once, clients
// that hang or outlive the tool, and inputs that are not what they claim.
//
// The crash and concurrency tests print their figures ("kill points tried",
// "pairs") on standard output. PINLOOM_STRESS_PAIRS raises the number of
// concurrent pairs, and PINLOOM_STRESS_ALL_KILL_POINTS=1 kills at every write
// point instead of a sample (scripts/stress-safety does both).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/json_io.h"
#include "support/env_override.h"
#include "support/fake_claude_fixture.h"
#include "support/json_file.h"
#include "support/mini_pdf.h"
#include "support/recorded_replies.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string k_mpn = "ADS1115IDGSR";

class SafetyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_dir.path();
    m_chip = m_root / k_mpn;
    make_chip(m_chip);
  }

  static void make_chip(const fs::path& chip) {
    fs::create_directories(chip);
    ASSERT_TRUE(write_file(chip / "info.json",
                           R"({"mpn": "ADS1115IDGSR", "manufacturer": "Texas Instruments", "package": "VSSOP-10"})"));
    ASSERT_TRUE(write_file(chip / (k_mpn + ".pdf"), make_pdf(3)));
  }

  fs::path out(const std::string& suffix) const { return m_chip / (k_mpn + suffix); }

  ProgramRun pinloom(const std::vector<std::string>& args) { return run_pinloom(args); }

  // A client that answers by model name: "variant-a" reads the package as
  // VSSOP-10, "variant-b" as MSOP-10, so the files of two runs can be told
  // apart; any other model fails at once. It decides between the symbol and
  // the footprint pass by the prompt, so it does not care in which order
  // concurrent runs call it.
  void install_variant_client() {
    const fs::path replies = m_root / "replies";
    const fs::path bin = m_root / "bin";
    fs::create_directories(replies);
    fs::create_directories(bin);
    for (const char* kind : {"symbol", "footprint"}) {
      const std::string a = recorded(std::string(kind) + "-envelope.json");
      std::string b = a;
      for (std::size_t at; (at = b.find("VSSOP-10")) != std::string::npos;) b.replace(at, 8, "MSOP-10");
      ASSERT_TRUE(write_file(replies / (std::string("variant-a-") + kind + ".json"), a));
      ASSERT_TRUE(write_file(replies / (std::string("variant-b-") + kind + ".json"), b));
    }
    ASSERT_TRUE(write_file(bin / "claude",
                           "#!/bin/sh\n"
                           "prompt=$(cat)\n"
                           "model=\n"
                           "prev=\n"
                           "for arg in \"$@\"; do\n"
                           "  if [ \"$prev\" = --model ]; then model=$arg; fi\n"
                           "  prev=$arg\n"
                           "done\n"
                           "case \"$prompt\" in *padCount*) kind=footprint ;; *) kind=symbol ;; esac\n"
                           "reply=\"" + replies.string() + "/$model-$kind.json\"\n"
                           "if [ -f \"$reply\" ]; then cat \"$reply\"; exit 0; fi\n"
                           "echo \"no reply for $model\" >&2\n"
                           "exit 1\n"));
    fs::permissions(bin / "claude", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    m_path.emplace("PATH", bin.string() + ":" + std::getenv("PATH"));
  }

  // "A" or "B" when the chip directory holds one finished extraction of that
  // variant in every file; "" when anything is missing, torn or mixed.
  std::string finished_variant() const {
    auto read = [](const fs::path& path) -> std::optional<nlohmann::json> {
      auto text = read_file(path);
      if (!text) return std::nullopt;
      auto value = parse_json(*text);
      if (!value) return std::nullopt;
      return *value;
    };
    auto doc = read(out("-extraction.result.json"));
    auto symbol = read(out("-symbol.extracted.json"));
    auto footprint = read(out("-footprint.extracted.json"));
    auto provenance = read(out("-extraction.provenance.json"));
    if (!doc || !symbol || !footprint || !provenance) return "";
    if ((*doc)["status"] != "ok") return "";
    const std::string model = doc->value("claude_model", "");
    const std::string variant = model == "variant-a" ? "A" : model == "variant-b" ? "B" : "";
    const std::string package = variant == "A" ? "VSSOP-10" : "MSOP-10";
    if (variant.empty() || (*symbol)["package"] != package || (*footprint)["package"] != package ||
        (*provenance)["footprint"]["package_name_provenance"]["value"] != package ||
        doc->value("summary", "").find("package " + package + " ") == std::string::npos) {
      return "";
    }
    return variant;
  }

  // Copy the chip directory aside, or put the copy back in its place.
  void snapshot() const {
    fs::remove_all(m_root / "snapshot");
    fs::copy(m_chip, m_root / "snapshot", fs::copy_options::recursive);
  }
  void restore() const {
    fs::remove_all(m_chip);
    fs::copy(m_root / "snapshot", m_chip, fs::copy_options::recursive);
  }

  ScopedTempDir m_dir{"safety"};
  fs::path m_root;
  fs::path m_chip;
  std::optional<EnvOverride> m_path;
};

// ---------------------------------------------------------------------------
// Hostile inputs

TEST_F(SafetyE2E, HostileInputsStopBeforeAnyModelCall) {
  const fs::path pdf = out(".pdf");
  const fs::path outside = m_root / "outside.txt";
  const fs::path cache = m_chip / ".pinloom-cache";
  const std::string refuse = " is a symbolic link — refusing to write through it";
  enum class Doc { none, preflight };
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> args;
    std::string want_err;
    Doc doc;
    bool creates_cache;
  } cases[] = {
      {"datasheet is a FIFO", [&] { fs::remove(pdf); ASSERT_EQ(::mkfifo(pdf.c_str(), 0644), 0); }, {},
       "ERROR: datasheet " + pdf.string() + " is not a regular file\n", Doc::preflight, true},
      {"datasheet is an endless device", nullptr, {"--pdf", "/dev/zero"},
       "ERROR: datasheet /dev/zero is not a regular file\n", Doc::preflight, true},
      {"datasheet is no PDF", [&] { ASSERT_TRUE(write_file(pdf, "<html>login page</html>")); }, {},
       "ERROR: datasheet " + pdf.string() + " is not a PDF (it does not start with %PDF-)\n", Doc::preflight, true},
      {"info.json is a FIFO",
       [&] { fs::remove(m_chip / "info.json"); ASSERT_EQ(::mkfifo((m_chip / "info.json").c_str(), 0644), 0); }, {},
       "ERROR: reading info.json\n", Doc::none, false},
      {"info.json never ends",
       [&] { fs::remove(m_chip / "info.json"); fs::create_symlink("/dev/zero", m_chip / "info.json"); }, {},
       "ERROR: reading info.json\n", Doc::none, false},
      {"info.json above 16 MiB",
       [&] { ASSERT_EQ(::truncate((m_chip / "info.json").c_str(), 17 << 20), 0); }, {},
       "ERROR: reading info.json\n", Doc::none, false},
      {"symbol file is a symbolic link", [&] { fs::create_symlink(outside, out("-symbol.extracted.json")); }, {},
       "ERROR: " + out("-symbol.extracted.json").string() + refuse + "\n", Doc::preflight, true},
      {"result document is a symbolic link", [&] { fs::create_symlink(outside, out("-extraction.result.json")); },
       {}, "ERROR: " + out("-extraction.result.json").string() + refuse + "\n", Doc::none, true},
      {"cache directory is a symbolic link",
       [&] { fs::create_directory(m_root / "elsewhere"); fs::create_directory_symlink(m_root / "elsewhere", cache); },
       {}, "ERROR: " + cache.string() + refuse + "\n", Doc::none, false},
      {"part number too long for a file name", nullptr, {"--mpn", std::string(300, 'A')},
       "ERROR: part number " + std::string(300, 'A') +
           " is too long for a file name (328 bytes with its longest suffix; at most 255)\n",
       Doc::none, false},
      {"datasheet path not UTF-8", [&] { ASSERT_TRUE(write_file(m_chip / "bad\xff.pdf", make_pdf(1))); },
       {"--pdf", (m_chip / "bad\xff.pdf").string()},
       "ERROR: datasheet path " + (m_chip / "bad\uFFFD.pdf").string() + " contains invalid UTF-8 characters\n",
       Doc::none, false},
  };
  FakeClaude claude;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_chip);
    fs::remove_all(m_root / "elsewhere");
    make_chip(m_chip);
    ASSERT_TRUE(write_file(outside, "precious"));
    if (c.prepare) c.prepare();
    std::vector<std::string> args{"extract", m_chip.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = pinloom(args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.want_err);
    EXPECT_EQ(claude.calls(), 0);
    EXPECT_EQ(*read_file(outside), "precious");
    EXPECT_TRUE(!fs::exists(m_root / "elsewhere") || fs::is_empty(m_root / "elsewhere"));
    EXPECT_EQ(fs::exists(cache) && !fs::is_symlink(cache), c.creates_cache);
    if (c.doc == Doc::preflight) {
      auto doc = read_json_file(out("-extraction.result.json"));
      EXPECT_EQ(doc["status"], "unrecoverable");
      EXPECT_EQ(doc["review_required"][0]["stage_reason"], "preflight_error");
      EXPECT_EQ(doc["review_required"][0]["notes"].get<std::string>() + "\n", c.want_err.substr(7));
    } else {
      EXPECT_FALSE(fs::exists(out("-extraction.result.json")) && !fs::is_symlink(out("-extraction.result.json")));
    }
  }
}

TEST_F(SafetyE2E, TextFromTheModelCannotForgeConsoleLines) {
  auto envelope = *parse_json(recorded("footprint-envelope.json"));
  auto answer = *parse_json(envelope["result"].get<std::string>());
  const std::string forged = "VSSOP-10\nOK: fake\r\x1b]0;pwned\x07\x1b[2J\xc2\x9b";
  answer["package_name"] = forged;
  envelope["result"] = answer.dump();
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(reply_with(envelope.dump()));

  auto r = pinloom({"extract", m_chip.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& text : {r.out, r.err}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_EQ(text.find("\nOK: fake"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  }
  EXPECT_NE(r.out.find("package VSSOP-10\\nOK: fake\\r\\x1b]0;pwned\\x07\\u009b (10 pads)"), std::string::npos)
      << r.out;
  // The files keep the model's text exactly.
  EXPECT_EQ(read_json_file(out("-footprint.extracted.json"))["package"], forged);
}

// ---------------------------------------------------------------------------
// Crashes

// Run `args` under the kill-point library: killed at write point `point`
// (0: never), logging every point to `log` when given.
ProgramRun run_with_kill_point(const std::vector<std::string>& args, long point,
                               const std::optional<fs::path>& log = std::nullopt) {
  EnvOverride preload("LD_PRELOAD", PINLOOM_TEST_KILL_POINT_SHIM);
  EnvOverride asan("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
  EnvOverride at("PINLOOM_KILL_POINT", std::to_string(point));
  std::optional<EnvOverride> logging;
  if (log) logging.emplace("PINLOOM_KILL_LOG", log->string());
  return run_pinloom(args);
}

// The lines of a kill-point log: "N operation path-or-descriptor".
std::vector<std::string> log_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether to kill at the point logged as `line` (the `number`th). Renames,
// removals and new directories change what a later run finds, so each is
// tried; of the rest (opening, writing and syncing files not yet in place,
// which leave only unfinished temporary files) every fifth.
bool kill_point_sampled(const std::string& line, long number) {
  static const bool all = std::getenv("PINLOOM_STRESS_ALL_KILL_POINTS") != nullptr;
  std::istringstream fields(line);
  std::string n, operation;
  fields >> n >> operation;
  return all || operation == "rename" || operation == "unlink" || operation == "mkdir" || number % 5 == 0;
}

TEST_F(SafetyE2E, KilledAtAnyWritePointNoLaterRunMistakesTheRestForSuccess) {
  install_variant_client();
  const fs::path fresh = m_root / "fresh";
  fs::copy(m_chip, fresh, fs::copy_options::recursive);
  ASSERT_EQ(pinloom({"extract", m_chip.string(), "--model", "variant-a"}).status, 0);
  ASSERT_EQ(finished_variant(), "A");
  snapshot();

  struct Scenario {
    const char* name;
    bool from_fresh;  // otherwise from the finished variant-a run
    std::vector<std::string> args;
  };
  const Scenario scenarios[] = {
      {"first run", true, {"extract", m_chip.string(), "--model", "variant-b"}},
      {"forced run over a finished one", false, {"extract", m_chip.string(), "--force", "--model", "variant-b"}},
      {"svg over a finished run", false, {"svg", m_chip.string()}},
  };
  long points_seen = 0, tried = 0, mistaken = 0, reused = 0;
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    auto reset = [&] {
      if (!s.from_fresh) return restore();
      fs::remove_all(m_chip);
      fs::copy(fresh, m_chip, fs::copy_options::recursive);
    };
    reset();
    const fs::path log = m_root / "points.log";
    fs::remove(log);
    auto whole = run_with_kill_point(s.args, 0, log);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto points = log_lines(log);
    ASSERT_GT(points.size(), 3u);
    points_seen += static_cast<long>(points.size());
    for (long point = 1; point <= static_cast<long>(points.size()); ++point) {
      const std::string& at = points[static_cast<std::size_t>(point - 1)];
      if (!kill_point_sampled(at, point)) continue;
      SCOPED_TRACE("kill point " + at);
      reset();
      auto killed = run_with_kill_point(s.args, point);
      // A run can make a point or two fewer than the measured one (a prompt
      // written in one piece instead of two); it then simply finishes.
      ASSERT_TRUE(killed.status == 128 + SIGKILL || killed.status == 0) << killed.status << killed.err;
      ++tried;
      // A model that always fails: only a cache hit can end this run well.
      auto later = pinloom({"extract", m_chip.string(), "--model", "check", "--json-only"});
      ASSERT_FALSE(later.timed_out);
      if (later.out.find("cached extraction") == std::string::npos) {
        EXPECT_EQ(later.status, 3) << later.out << later.err;
        continue;
      }
      ++reused;
      if (later.status != 0 || finished_variant().empty()) {
        ++mistaken;
        ADD_FAILURE() << "reused an unfinished state after a kill before " << at << ": "
                      << later.out;
      }
    }
  }
  std::cout << "FIGURE kill points tried: " << tried << " of " << points_seen
            << "; states reused as finished: " << reused
            << "; mistaken for success: " << mistaken << "\n";
  EXPECT_EQ(mistaken, 0);
}

// ---------------------------------------------------------------------------
// Concurrency

TEST_F(SafetyE2E, ConcurrentRunsOnOneDirectoryNeverMix) {
  install_variant_client();
  const char* env = std::getenv("PINLOOM_STRESS_PAIRS");
  const int pairs = env ? std::atoi(env) : 4;
  int both_ok = 0, corrupted = 0;
  for (int i = 0; i < pairs; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    // Every third pair races `svg` against an extraction instead.
    const bool with_svg = i % 3 == 2;
    const char* first_model = i % 2 ? "variant-b" : "variant-a";
    const char* second_model = i % 2 ? "variant-a" : "variant-b";
    std::vector<std::string> first{"extract", m_chip.string(), "--force", "--model", first_model};
    std::vector<std::string> second{"extract", m_chip.string(), "--force", "--model", second_model};
    if (with_svg) second = {"svg", m_chip.string()};
    auto a = start_pinloom(first);
    auto b = start_pinloom(second);
    auto ra = a.wait();
    auto rb = b.wait();
    const bool ok = ra.status == 0 && (rb.status == 0 || (with_svg && rb.status == 1));
    if (ok) ++both_ok;
    EXPECT_TRUE(ok) << ra.err << rb.err;
    if (finished_variant().empty()) {
      ++corrupted;
      ADD_FAILURE() << "corrupted or mixed outputs after pair " << i;
    }
  }
  std::cout << "FIGURE concurrent pairs: " << pairs << "; both ended well: " << both_ok
            << "; corrupted or mixed results: " << corrupted << "\n";
  EXPECT_EQ(corrupted, 0);
}

TEST_F(SafetyE2E, ASecondRunGivesUpOnABusyDirectoryTouchingNothing) {
  install_variant_client();
  ASSERT_EQ(pinloom({"extract", m_chip.string(), "--model", "variant-a"}).status, 0);
  snapshot();
  auto held = lock_file(m_chip / ".pinloom-cache" / "lock", std::chrono::milliseconds(0));
  ASSERT_TRUE(held && *held);

  const std::string busy = "another pinloom run is using " + m_chip.string() + " — gave up after 1 s\n";
  auto forced = pinloom({"extract", m_chip.string(), "--force", "--model", "variant-b", "--lock-wait", "1"});
  EXPECT_EQ(forced.status, 3);
  EXPECT_EQ(forced.err, "ERROR: " + busy);
  auto svg = pinloom({"svg", m_chip.string(), "--lock-wait", "1"});
  EXPECT_EQ(svg.status, 1);
  EXPECT_EQ(svg.err, "ERROR: " + busy);
  for (const auto& entry : fs::recursive_directory_iterator(m_chip)) {
    if (!entry.is_regular_file()) continue;
    const auto copy = m_root / "snapshot" / fs::relative(entry.path(), m_chip);
    auto now = read_file(entry.path());
    auto before = read_file(copy);
    ASSERT_TRUE(now && before) << entry.path();
    EXPECT_EQ(*now, *before) << entry.path();
  }
  EXPECT_EQ(finished_variant(), "A");

  held->reset();
  EXPECT_EQ(pinloom({"extract", m_chip.string(), "--force", "--model", "variant-b", "--lock-wait", "1"}).status, 0);
  EXPECT_EQ(finished_variant(), "B");
}

// ---------------------------------------------------------------------------
// Clients that hang or would outlive the tool

TEST_F(SafetyE2E, ClientThatNeverAnswersIsStoppedAtTheTimeLimit) {
  FakeClaude claude;
  FakeReply silent;
  silent.sleep_seconds = 300;
  claude.push(silent);
  auto r = pinloom({"extract", m_chip.string(), "--timeout", "2"});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ERROR: symbol-pass failed: claude CLI timed out after 2 s\n");
  // Two seconds of waiting, and no waiting line off a terminal.
  EXPECT_EQ(r.out.find("waiting"), std::string::npos) << r.out;
  EXPECT_TRUE(wait_until_gone(claude.pid(1), seconds(10)));
  auto doc = read_json_file(out("-extraction.result.json"));
  EXPECT_EQ(doc["review_required"][0]["stage_reason"], "symbol_pass_error");
  std::cout << "FIGURE never-answering client with --timeout 2 ended after " << r.seconds << " s\n";
}

TEST_F(SafetyE2E, GrandchildHoldingTheClientOutputDoesNotHangTheRun) {
  FakeClaude claude;
  FakeReply symbol = symbol_reply();
  symbol.leave_grandchild = true;
  claude.push(symbol);
  claude.push(footprint_reply());
  auto r = pinloom({"extract", m_chip.string()});
  ASSERT_FALSE(r.timed_out) << "waited for the grandchild's 300 s";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(wait_until_gone(claude.grandchild_pid(1), seconds(10))) << "the stray outlived the call";
  std::cout << "FIGURE run with a grandchild holding the client's output ended after " << r.seconds << " s\n";
}

TEST_F(SafetyE2E, StoppedToolTakesItsClientWithIt) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove_all(m_chip);
    make_chip(m_chip);
    FakeClaude claude;
    FakeReply silent;
    silent.sleep_seconds = 300;
    claude.push(silent);
    auto run = start_pinloom({"extract", m_chip.string()});
    for (int i = 0; i < 500 && claude.pid(1) <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int client = claude.pid(1);
    ASSERT_GT(client, 0);
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(sig);
    auto r = run.wait();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_TRUE(wait_until_gone(client, seconds(10))) << "claude outlived pinloom";
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - signalled;
    std::cout << "FIGURE pinloom and its client gone " << took.count() << " s after " << strsignal(sig) << "\n";
    // Nothing claims a finished run.
    EXPECT_FALSE(fs::exists(out("-extraction.result.json")));
  }
}

TEST_F(SafetyE2E, TerminalShowsTheTimeWaitedForTheClient) {
  // The waiting line counts whole seconds, so the client takes one and a half.
  auto run_on_terminal = [&](std::vector<std::string> extra) {
    FakeClaude claude;
    FakeReply slow = symbol_reply();
    slow.sleep_seconds = 1.5;
    claude.push(slow);
    claude.push(footprint_reply());
    std::vector<std::string> args{"extract", m_chip.string(), "--force"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = run_pinloom(args, RunOptions{.terminal = true});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
  };

  const std::string screen = run_on_terminal({});
  EXPECT_NE(screen.find("\r\x1b[36m  … waiting for claude: 0:01\x1b[0m\x1b[K"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\x1b[K"), std::string::npos) << "the waiting line is cleared";
  EXPECT_EQ(run_on_terminal({"--json-only"}).find("waiting for claude"), std::string::npos);
  // Off a terminal there is nothing extra at all: see ClientThatNeverAnswersIsStoppedAtTheTimeLimit.
}

}  // namespace
}  // namespace pinloom
