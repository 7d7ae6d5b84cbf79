// `pinloom health` and `pinloom install` through the built binary, with PATH
// and HOME under the test's control and the padvault stub on the port the
// test build has compiled in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fs.h"
#include "support/fixed_port.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

const std::string k_health_url =
    "http://127.0.0.1:" + std::to_string(PINLOOM_TEST_STUB_PORT) + "/health";
const std::string k_claude_error = "ERROR: claude CLI not on PATH\n";
const std::string k_claude_hint =
    "Hint: install from https://docs.anthropic.com/en/docs/claude-code or ensure it is in $PATH\n";
const std::string k_service_ok = "OK: padvault reachable (" + k_health_url + ")\n";
// The small footprint library of the resolver tests stands in for KiCad's.
const std::string k_kicad_fixture = std::string(PINLOOM_TEST_SOURCE_DIR) + "/tests/normalize/fixtures/kicad-library";
const std::string k_kicad_ok = "OK: KiCad footprint library " + k_kicad_fixture + " (60 footprints in 12 libraries)\n";

// A `claude` that prints `version` for --version and answers `auth status`
// with the shell snippet `auth`.
std::string claude_script(const std::string& version, const std::string& auth) {
  return "case \"$1\" in\n"
         "  --version) printf '%s\\n' '" + version + "' ;;\n"
         "  auth) " + auth + " ;;\n"
         "  *) echo 'unexpected call' >&2; exit 9 ;;\n"
         "esac";
}

const std::string k_logged_in = R"(printf '%s\n' '{"loggedIn": true, "authMethod": "claude.ai"}')";

class HealthInstallE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bin = m_root / "bin";
    fs::create_directories(m_bin);
    // The real pdfinfo, on the PATH under test.
    fs::create_symlink("/usr/bin/pdfinfo", m_bin / "pdfinfo");
    auto version = run_program({"/usr/bin/pdfinfo", "-v"});
    const std::string prefix = "pdfinfo version ";
    ASSERT_EQ(version.err.substr(0, prefix.size()), prefix) << version.err;
    m_pdfinfo_ok = "OK: pdfinfo " + version.err.substr(prefix.size(), version.err.find('\n') - prefix.size()) + "\n";
  }

  // A `claude` on the test PATH that runs `body` (a shell snippet).
  void install_fake_claude(const std::string& body) {
    const fs::path script = m_bin / "claude";
    ASSERT_TRUE(write_file(script, "#!/bin/sh\n" + body + "\n"));
    fs::permissions(script, fs::perms::owner_all, fs::perm_options::replace);
  }

  // The padvault stand-in on the compiled-in port, answering its health URL;
  // null (with a test failure) when the port never frees up.
  static std::unique_ptr<HttpStub> healthy_service() {
    std::string why;
    auto stub = start_stub_on_fixed_port(why);
    EXPECT_TRUE(stub) << why;
    if (stub) stub->set_route("/health", 200, "ok");
    return stub;
  }

  ProgramRun health(std::vector<std::string> env = {}) {
    env.push_back("PATH=" + m_bin.string());
    const bool library_chosen = std::any_of(env.begin(), env.end(), [](const std::string& e) {
      return e.rfind("KICAD6_FOOTPRINT_DIR=", 0) == 0;
    });
    if (!library_chosen) env.push_back("KICAD6_FOOTPRINT_DIR=" + k_kicad_fixture);
    return run_pinloom({"health"}, RunOptions{.env = env});
  }

  ScopedTempDir m_dir{"health"};
  fs::path m_root = m_dir.path();
  fs::path m_bin;
  std::string m_pdfinfo_ok;
};

TEST_F(HealthInstallE2E, HealthAllGood) {
  // Surrounding white space is trimmed and an invalid byte becomes U+FFFD.
  install_fake_claude(claude_script("  2.1.7 \377(Claude Code)\n", k_logged_in));
  auto stub = healthy_service();
  ASSERT_TRUE(stub);

  auto r = health();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "OK: claude CLI 2.1.7 \xEF\xBF\xBD(Claude Code)\n"
                   "OK: claude CLI logged in (claude.ai)\n" +
                   m_pdfinfo_ok + k_kicad_ok + k_service_ok + "OK: pinloom ready\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(stub->paths(), std::vector<std::string>{"/health"});
}

TEST_F(HealthInstallE2E, HealthServiceDownStillReady) {
  install_fake_claude(claude_script("2.1.7", k_logged_in));
  RefusingPort down;
  ASSERT_TRUE(down.held()) << down.error();

  auto r = health();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "OK: claude CLI 2.1.7\nOK: claude CLI logged in (claude.ai)\n" + m_pdfinfo_ok + k_kicad_ok +
                       "OK: pinloom ready\n");
  const std::string head = "WARN: padvault unreachable (";
  const std::string tail = ") — stdlib match disabled\n";
  ASSERT_GT(r.err.size(), head.size() + tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line only: " << r.err;
}

TEST_F(HealthInstallE2E, HealthServiceStatuses) {
  install_fake_claude(claude_script("2.1.7", k_logged_in));
  std::string why;
  auto stub = start_stub_on_fixed_port(why);
  ASSERT_TRUE(stub) << why;
  const struct {
    int status;
    std::string warn;
  } cases[] = {
      {503, "WARN: padvault unreachable (HTTP status 503 Service Unavailable for url (" +
                k_health_url + ")) — stdlib match disabled\n"},
      {404, "WARN: padvault unreachable (HTTP status 404 Not Found for url (" + k_health_url +
                ")) — stdlib match disabled\n"},
      {204, "WARN: padvault returned status 204 — stdlib match disabled\n"},
      {302, "WARN: padvault returned status 302 — stdlib match disabled\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    stub->set_route("/health", c.status, "");
    auto r = health();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "OK: claude CLI 2.1.7\nOK: claude CLI logged in (claude.ai)\n" + m_pdfinfo_ok + k_kicad_ok +
                         "OK: pinloom ready\n");
    EXPECT_EQ(r.err, c.warn);
  }
}

TEST_F(HealthInstallE2E, HealthWithoutUsableClaudeFails) {
  const struct {
    const char* name;
    const char* script;  // nullptr: no claude on PATH at all
  } cases[] = {
      {"missing", nullptr},
      {"failing", "echo broken >&2; exit 3"},
  };
  auto stub = healthy_service();
  ASSERT_TRUE(stub);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_bin / "claude");
    if (c.script) install_fake_claude(c.script);
    const auto requests_before = stub->paths().size();

    auto r = health();

    EXPECT_EQ(r.status, 1);
    // The other checks still run (no login check without a client), but
    // there is no ready line.
    EXPECT_EQ(r.out, m_pdfinfo_ok + k_kicad_ok + k_service_ok);
    EXPECT_EQ(r.err, k_claude_error + k_claude_hint);
    EXPECT_EQ(stub->paths().size(), requests_before + 1);
  }
}

TEST_F(HealthInstallE2E, HealthLoginStates) {
  const std::string logged_out_reply = "/bin/cat '" + std::string(PINLOOM_TEST_SOURCE_DIR) +
                                       "/tests/support/real-client/claude-auth-status-logged-out.json'; exit 1";
  const std::string unknown_login =
      "WARN: could not tell whether the claude CLI is logged in (`claude auth status`: ";
  const std::string update_hint =
      "Hint: update the claude CLI (`claude update`); logged out, a run fails at its first call and names the "
      "reason\n";
  const struct {
    const char* name;
    std::string auth;
    std::vector<std::string> env;
    int status;
    std::string login_out;  // the login line on standard output, if any
    std::string err;
  } cases[] = {
      {"logged out (recorded reply)", logged_out_reply, {}, 1, "",
       "ERROR: claude CLI not logged in\n"
       "Hint: run `claude auth login` (or start `claude` and enter /login), then `pinloom health` again\n"},
      {"logged out with an API key", logged_out_reply, {"ANTHROPIC_API_KEY=sk-test"}, 0, "",
       "WARN: claude CLI not logged in — calls will use ANTHROPIC_API_KEY\n"},
      {"logged in without a method", R"(echo '{"loggedIn": true}')", {}, 0, "OK: claude CLI logged in\n", ""},
      {"client without `auth`", "echo \"error: unknown command 'auth'\" >&2; exit 1", {}, 0, "",
       unknown_login + "exit status: 1: error: unknown command 'auth')\n" + update_hint},
      {"no loggedIn member", R"(echo '{"loggedIn": "yes"}')", {}, 0, "", unknown_login + "exit status: 0)\n" + update_hint},
  };
  auto stub = healthy_service();
  ASSERT_TRUE(stub);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install_fake_claude(claude_script("2.1.7", c.auth));

    auto r = health(c.env);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "OK: claude CLI 2.1.7\n" + c.login_out + m_pdfinfo_ok + k_kicad_ok + k_service_ok +
                         (c.status == 0 ? "OK: pinloom ready\n" : ""));
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(HealthInstallE2E, HealthWithoutPdfinfoWarnsButIsReady) {
  install_fake_claude(claude_script("2.1.7", k_logged_in));
  fs::remove(m_bin / "pdfinfo");
  auto stub = healthy_service();
  ASSERT_TRUE(stub);

  auto r = health();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "OK: claude CLI 2.1.7\nOK: claude CLI logged in (claude.ai)\n" + k_kicad_ok + k_service_ok +
                       "OK: pinloom ready\n");
  EXPECT_EQ(r.err,
            "WARN: pdfinfo not on PATH — page counts will be recorded as unknown\n"
            "Hint: install Poppler's utilities (Debian: `apt install poppler-utils`)\n");
}

TEST_F(HealthInstallE2E, HealthWithoutKicadLibraryWarnsButIsReady) {
  install_fake_claude(claude_script("2.1.7", k_logged_in));
  auto stub = healthy_service();
  ASSERT_TRUE(stub);
  const fs::path not_a_library = m_root / "plain-file";
  ASSERT_TRUE(write_file(not_a_library, "x"));
  const fs::path empty = m_root / "empty-library";
  fs::create_directories(empty / "Package_SO.pretty");
  const std::string degraded = " \u2014 packages are resolved through padvault only\n";
  const std::string hint =
      "Hint: install KiCad's footprint library (Debian: `apt install kicad-footprints`) or set "
      "KICAD6_FOOTPRINT_DIR to the folder that holds its *.pretty libraries\n";
  const struct {
    const char* what;
    std::string dir;
    std::string warn;
  } cases[] = {
      {"missing", (m_root / "missing").string(),
       "WARN: KICAD6_FOOTPRINT_DIR=" + (m_root / "missing").string() + ": No such file or directory (os error 2)"},
      {"not a folder", not_a_library.string(),
       "WARN: KICAD6_FOOTPRINT_DIR=" + not_a_library.string() + ": Not a directory (os error 20)"},
      {"no footprints", empty.string(), "WARN: KiCad footprint library " + empty.string() + " holds no footprints"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = health({"KICAD6_FOOTPRINT_DIR=" + c.dir});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "OK: claude CLI 2.1.7\nOK: claude CLI logged in (claude.ai)\n" + m_pdfinfo_ok + k_service_ok +
                         "OK: pinloom ready\n");
    EXPECT_EQ(r.err, c.warn + degraded + hint);
  }
}

TEST_F(HealthInstallE2E, InstallWritesTheSkillAndOverwritesIt) {
  const fs::path home = m_root / "home";  // created by install
  const fs::path skill = home / ".claude" / "skills" / "korvane-pinloom" / "SKILL.md";
  auto expected = read_file(fs::path(PINLOOM_TEST_SOURCE_DIR) / "assets" / "SKILL.md");
  ASSERT_TRUE(expected);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    auto r = run_pinloom({"install"}, RunOptions{.env = std::vector<std::string>{"HOME=" + home.string()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "OK: installed SKILL.md → " + skill.string() + "\n");
    EXPECT_EQ(r.err, "");
    auto written = read_file(skill);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, *expected);
    if (round == 1) {
      ASSERT_TRUE(write_file(skill, "stale"));  // replaced next round
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(skill.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(HealthInstallE2E, InstallFailures) {
  // A file where a directory must go, a directory where the file must go,
  // and a symbolic link where the file must go.
  ASSERT_TRUE(write_file(m_root / "file-home", "x"));
  fs::create_directories(m_root / "dir-home" / ".claude" / "skills" / "korvane-pinloom" / "SKILL.md");
  const fs::path linked_skill = m_root / "link-home" / ".claude" / "skills" / "korvane-pinloom" / "SKILL.md";
  fs::create_directories(linked_skill.parent_path());
  ASSERT_TRUE(write_file(m_root / "elsewhere.md", "not ours"));
  fs::create_symlink(m_root / "elsewhere.md", linked_skill);

  const struct {
    const char* name;
    std::vector<std::string> env;
    std::string err_prefix;
  } cases[] = {
      {"unset", {}, "ERROR: HOME not set\n"},
      {"empty", {"HOME="}, "ERROR: HOME not set\n"},
      {"invalid UTF-8", {"HOME=/tmp/\xff"}, "ERROR: HOME not set\n"},
      {"home is a file", {"HOME=" + (m_root / "file-home").string()}, "ERROR: creating skill dir: "},
      {"skill is a dir", {"HOME=" + (m_root / "dir-home").string()}, "ERROR: writing SKILL.md: "},
      {"skill is a symbolic link", {"HOME=" + (m_root / "link-home").string()},
       "ERROR: writing SKILL.md: " + linked_skill.string() + " is a symbolic link — refusing to write through it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run_pinloom({"install"}, RunOptions{.env = c.env});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, c.err_prefix.size()), c.err_prefix) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line only: " << r.err;
  }
  EXPECT_FALSE(fs::exists(fs::path("/tmp/\xff")));
  EXPECT_EQ(*read_file(m_root / "elsewhere.md"), "not ours");
}

}  // namespace
}  // namespace pinloom
