// `pinloom` run against clients, tools, directories and library services that
// misbehave: each case checks the exact outcome a calling agent sees.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/json_io.h"
#include "support/env_override.h"
#include "support/fake_claude_fixture.h"
#include "support/http_stub.h"
#include "support/json_file.h"
#include "support/mini_pdf.h"
#include "support/recorded_replies.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const char* k_probe1 = "/fp/export/svg/Package_SO/VSSOP-10_3x3mm_P0.5mm";
const char* k_probe2 = "/fp/export/svg/Package_SO/MSOP-10_3x3mm_P0.5mm";

// `dir` first on PATH, or as the whole PATH.
std::string path_with(const fs::path& dir, bool alone) {
  const char* old = std::getenv("PATH");
  return alone || old == nullptr ? dir.string() : dir.string() + ":" + old;
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_dir.path();
    make_chip(R"({"mpn": "ADS1115IDGSR", "manufacturer": "Texas Instruments", "package": "VSSOP-10"})");
  }

  void make_chip(const std::string& info_json) {
    m_chip = m_root / "ADS1115IDGSR";
    fs::create_directories(m_chip);
    ASSERT_TRUE(write_file(m_chip / "info.json", info_json));
    ASSERT_TRUE(write_file(m_chip / "ADS1115IDGSR.pdf", make_pdf(3)));
  }

  fs::path out(const std::string& suffix) const { return m_chip / ("ADS1115IDGSR" + suffix); }

  ProgramRun extract() { return run_pinloom({"extract", m_chip.string()}); }

  // The unrecoverable document of a failed symbol pass, whose note holds `note`.
  void expect_symbol_pass_unrecoverable(const std::string& note) {
    auto doc = read_json_file(out("-extraction.result.json"));
    EXPECT_EQ(doc["status"], "unrecoverable");
    EXPECT_EQ(doc["exit_code"], 3);
    EXPECT_EQ(doc["review_required"][0]["stage_reason"], "symbol_pass_error");
    EXPECT_NE(doc["review_required"][0]["notes"].get<std::string>().find(note), std::string::npos)
        << doc["review_required"][0]["notes"];
  }

  ScopedTempDir m_dir{"fault"};
  fs::path m_root;
  fs::path m_chip;
};

TEST_F(FaultInjection, ClientClosingItsInputOnAMegabytePromptFailsTheSymbolPass) {
  // The description hint goes into the prompt, which is then far larger than
  // any pipe buffer: the write must fail, not block or kill the tool.
  nlohmann::json info = {{"mpn", "ADS1115IDGSR"}, {"description", std::string(1 << 20, 'd')}};
  make_chip(info.dump());
  FakeClaude claude;
  FakeReply deaf;
  deaf.read_stdin = false;
  claude.push(deaf);

  auto r = extract();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ERROR: symbol-pass failed: Broken pipe (os error 32)\n");
  EXPECT_EQ(claude.calls(), 1);
  expect_symbol_pass_unrecoverable("Broken pipe (os error 32)");
}

TEST_F(FaultInjection, FloodsOnBothStreamsAtOnceDoNotStall) {
  // A valid envelope padded to 2 MiB, with 4 MiB on standard error: both
  // far beyond a pipe's buffer, standard error four times what is kept of
  // it. The fake writes the two in alternating chunks, so a tool reading one
  // stream to its end before the other would stall with its client. (How
  // much the drain can take is the subprocess tests' business.)
  auto envelope = *parse_json(recorded("symbol-envelope.json"));
  envelope["padding"] = std::string(2u << 20, 'p');
  FakeReply flood = reply_with(envelope.dump());
  flood.err = std::string(4u << 20, 'e') + "\n";
  FakeClaude claude;
  claude.push(flood);
  claude.push(footprint_reply());

  auto r = extract();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_EQ(claude.calls(), 2);
  EXPECT_EQ(read_json_file(out("-extraction.result.json"))["status"], "ok");
  EXPECT_EQ(read_json_file(out("-symbol.extracted.json"))["pins"].size(), 10u);
}

TEST_F(FaultInjection, ClientKilledBySignalFailsWithItsStatus) {
  FakeClaude claude;
  FakeReply killed;
  killed.err = "out of memory\n";
  killed.signal = SIGKILL;
  claude.push(killed);

  auto r = extract();
  EXPECT_EQ(r.status, 3);
  // The client's standard error is quoted untrimmed; on the console its
  // newline is shown escaped, so it cannot start a line of its own.
  EXPECT_EQ(r.err, "ERROR: symbol-pass failed: claude CLI exited signal: 9: out of memory\\n\n");
  expect_symbol_pass_unrecoverable("claude CLI exited signal: 9: out of memory\n");
}

TEST_F(FaultInjection, InvalidUtf8FromTheClientBecomesReplacementCharacters) {
  const std::string original = "I2C target address select";
  std::string answer = recorded("symbol-envelope.json");
  auto at = answer.find(original);
  ASSERT_NE(at, std::string::npos);
  answer.replace(at, original.size(), "I2C target \xff address select");
  FakeReply broken = reply_with(answer);
  broken.err = "warning: \xc3\n";  // cut-off sequence; ignored on success
  FakeClaude claude;
  claude.push(broken);
  claude.push(footprint_reply());

  auto r = extract();
  ASSERT_EQ(r.status, 0) << r.err;
  auto symbol = read_json_file(out("-symbol.extracted.json"));
  EXPECT_EQ(symbol["pins"][0]["description"], "I2C target \uFFFD address select; tie to GND, VDD, SDA or SCL.");
  auto raw = *read_file(m_chip / ".pinloom-cache" / "claude-symbol-raw.txt");
  EXPECT_NE(raw.find("I2C target \uFFFD address select"), std::string::npos);

  // A failing client's standard error is decoded the same way.
  fs::remove_all(m_chip / ".pinloom-cache");
  FakeReply failing;
  failing.err = "quota \xff\xc3(\n";
  failing.exit_code = 1;
  claude.push(failing);
  auto failed = run_pinloom({"extract", m_chip.string(), "--force"});
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(failed.err, "ERROR: symbol-pass failed: claude CLI exited exit status: 1: quota \uFFFD\uFFFD(\\n\n");
  expect_symbol_pass_unrecoverable("quota \uFFFD\uFFFD(\n");
}

TEST_F(FaultInjection, MissingPdfinfoLeavesThePageCountUnknown) {
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  // Only the fake client is reachable: no pdfinfo, nothing else.
  EnvOverride only_claude("PATH", path_with(claude.dir().parent_path() / "bin", /*alone=*/true));

  auto r = extract();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string progress =
      "pinloom ADS1115IDGSR: " + (m_chip / "ADS1115IDGSR.pdf").string() + " (0 pages, sha256 ";
  EXPECT_NE(r.out.find(progress), std::string::npos) << r.out;
  auto provenance = read_json_file(out("-extraction.provenance.json"));
  ASSERT_TRUE(provenance["datasheet"].contains("page_count"));
  EXPECT_TRUE(provenance["datasheet"]["page_count"].is_null());
}

TEST_F(FaultInjection, ReadOnlyOutputDirectoryStopsBeforeAnyModelCall) {
  FakeClaude claude;
  fs::permissions(m_chip, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::vector<std::string> argv{PINLOOM_TEST_PINLOOM_BIN, "extract", m_chip.string()};
  if (::geteuid() == 0) {
    // Root writes through permission bits; without these capabilities it
    // cannot, so the directory is read-only for the tool as for any user.
    argv.insert(argv.begin(), {"setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search,-fowner"});
  }
  auto r = run_program(argv);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ERROR: creating cache dir\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(claude.calls(), 0);
  EXPECT_FALSE(fs::exists(m_chip / ".pinloom-cache"));
  EXPECT_FALSE(fs::exists(out("-extraction.result.json")));
}

TEST_F(FaultInjection, LibraryThatNeverAnswersCostsEachRequestItsTimeLimit) {
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  ASSERT_NE(stub.port(), 0) << stub.error();
  stub.set_default(404);
  FakeClaude claude;
  // A second chip, extracted while the library still answers, whose footprint
  // then names a match: `svg` asks the library for its drawing.
  const fs::path drawn = m_root / "drawn" / "ADS1115IDGSR";
  fs::create_directories(drawn.parent_path());
  fs::copy(m_chip, drawn, fs::copy_options::recursive);
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  ASSERT_EQ(run_pinloom({"extract", drawn.string()}).status, 0);
  const fs::path drawn_footprint = drawn / "ADS1115IDGSR-footprint.extracted.json";
  auto footprint = read_json_file(drawn_footprint);
  footprint["kicad_baseline"] = {{"library", "Package_SO"}, {"name", "MSOP-10_3x3mm_P0.5mm"}};
  ASSERT_TRUE(write_file(drawn_footprint, to_pretty_json(footprint) + "\n"));
  ASSERT_EQ(stub.paths(), (std::vector<std::string>{k_probe1, k_probe2}));

  // Now the library holds every request unanswered. Both runs wait at once:
  // VSSOP-10 has two candidates, two probes of at most 4 s each one after
  // the other; the drawing request has 10 s.
  stub.set_mode(HttpStub::Mode::never_answer);
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  auto extracting = start_pinloom({"extract", m_chip.string()});
  auto drawing = start_pinloom({"svg", drawn.string()});
  auto r = extracting.wait();
  auto svg = drawing.wait();

  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GE(r.seconds, 7.5) << "a probe ended before its 4 s limit";
  EXPECT_LT(r.seconds, 8.0 + 12.0) << "a probe outlived its 4 s limit";
  auto provenance = read_json_file(out("-extraction.provenance.json"));
  const auto& attempts = provenance["footprint"]["kicad_baseline_search_attempts"];
  ASSERT_EQ(attempts.size(), 2u);
  for (const auto& attempt : attempts) {
    EXPECT_EQ(attempt["result"].get<std::string>().rfind("err:Timeout was reached", 0), 0u) << attempt;
  }
  EXPECT_FALSE(fs::exists(out("-footprint.pcbnew.svg")));

  EXPECT_EQ(svg.status, 0) << svg.err;
  EXPECT_GE(svg.seconds, 9.5) << "the drawing request ended before its 10 s limit";
  EXPECT_LT(svg.seconds, 10.0 + 12.0) << "the drawing request outlived its 10 s limit";
  EXPECT_EQ(svg.out, "OK: wrote " + (drawn / "ADS1115IDGSR-footprint.pinloom.svg").string() +
                         " (pinloom-datasheet-derived)\n");
  EXPECT_EQ(svg.err, "");
  EXPECT_FALSE(fs::exists(drawn / "ADS1115IDGSR-footprint.pcbnew.svg"));

  // The two probes and the drawing request, in whichever order they came.
  auto paths = stub.paths();
  ASSERT_EQ(paths.size(), 5u);
  std::vector<std::string> held(paths.begin() + 2, paths.end());
  std::vector<std::string> want{k_probe1, k_probe2, k_probe2};
  std::sort(held.begin(), held.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(held, want);
}

TEST_F(FaultInjection, EndlessDrawingBodyIsCutOffWithoutExhaustingMemory) {
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  ASSERT_NE(stub.port(), 0) << stub.error();
  // The probe stops after the headers and sees a match; the drawing request
  // then reads a body that never ends.
  stub.set_mode(k_probe2, HttpStub::Mode::endless_body);
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());

  auto r = extract();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stub.paths(), (std::vector<std::string>{k_probe1, k_probe2, k_probe2}));
  EXPECT_EQ(r.out.find("[svg] pcbnew comparison SVG"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(out("-footprint.pcbnew.svg")));
  EXPECT_TRUE(fs::exists(out("-footprint.pinloom.svg")));
  auto doc = read_json_file(out("-extraction.result.json"));
  EXPECT_EQ(doc["status"], "ok");
  EXPECT_FALSE(doc["outputs"].contains("footprint_svg_pcbnew"));
  // The body is capped at 32 MiB; ten seconds of loopback traffic would be
  // gigabytes.
  EXPECT_LT(r.max_rss_kib, 512L * 1024) << "peak resident size in KiB";
}

TEST_F(FaultInjection, NoDescriptorOfOursReachesTheClient) {
  // A client that reports its open descriptors, from a tool that inherited a
  // stray one without close-on-exec.
  const fs::path bin = m_root / "bin";
  fs::create_directories(bin);
  ASSERT_TRUE(write_file(bin / "claude", "#!/bin/sh\ncat >/dev/null\nls -l /proc/self/fd >&2\nexit 1\n"));
  fs::permissions(bin / "claude", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  EnvOverride first("PATH", path_with(bin, /*alone=*/false));
  const int stray = ::open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GE(stray, 3);

  auto r = extract();
  ::close(stray);
  EXPECT_EQ(r.status, 3);
  ASSERT_EQ(r.err.rfind("ERROR: symbol-pass failed: claude CLI exited exit status: 1: ", 0), 0u) << r.err;

  // "lr-x------ 1 root root 64 Jan 1 00:00 3 -> /proc/4242/fd" is ls's own
  // handle on the listing; everything else came from the tool. The document
  // keeps the client's lines as they came.
  std::set<std::string> seen;
  std::string standard_input;
  std::stringstream lines(
      read_json_file(out("-extraction.result.json"))["review_required"][0]["notes"].get<std::string>());
  for (std::string line; std::getline(lines, line);) {
    auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    auto space = line.rfind(' ', arrow - 1);
    std::string fd = line.substr(space + 1, arrow - space - 1);
    std::string target = line.substr(arrow + 4);
    if (target.rfind("/proc/", 0) == 0) continue;
    seen.insert(fd);
    if (fd == "0") standard_input = target;
  }
  EXPECT_EQ(seen, (std::set<std::string>{"0", "1", "2"})) << r.err;
  EXPECT_EQ(standard_input.rfind("pipe:", 0), 0u) << standard_input;
}

}  // namespace
}  // namespace pinloom
