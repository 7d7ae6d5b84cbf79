// `pinloom extract` run as a user would: the built binary, a fake `claude`
// first on PATH and a loopback stand-in for the padvault service on the port
// compiled into the test build.

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "platform/fs.h"
#include "platform/json_io.h"
#include "support/fake_claude_fixture.h"
#include "support/http_stub.h"
#include "support/json_file.h"
#include "support/kicad_check.h"
#include "support/mini_pdf.h"
#include "support/recorded_replies.h"
#include "support/run_pinloom.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What the recorded replies add up to when the stub serves the library. The package name comes
// from the datasheet and the Package_SO name from the library match, which is why VSSOP and MSOP
// both appear.
const char* k_summary =
    "ADS1115IDGSR — 10 pins, package VSSOP-10 (10 pads), Package_SO:MSOP-10_3x3mm_P0.5mm, "
    "groups: POWER, GROUND, I2C, ADC, ALERT, review_required: 1";
// Listed in the order the program tries them. The stub has no route for the first, so a match
// always means that the search went on after a 404.
const char* k_probe1 = "/fp/export/svg/Package_SO/VSSOP-10_3x3mm_P0.5mm";
const char* k_probe2 = "/fp/export/svg/Package_SO/MSOP-10_3x3mm_P0.5mm";

// Each test queues the client's replies in the order the passes consume them, symbol before
// footprint, then runs the binary and checks its streams, the files in the chip directory and the
// result document. Tests that create no stub run with the library unreachable, which still lets an
// extraction end ok.
class ExtractE2E : public ::testing::Test {
 protected:
  void SetUp() override { make_chip("ADS1115IDGSR"); }

  // Repoints m_chip, so later calls to extract() and out() follow the newest chip. The PDF takes
  // the directory's name, while info.json names ADS1115IDGSR whatever the directory is called.
  void make_chip(const std::string& name) {
    m_chip = m_root / name;
    fs::create_directories(m_chip);
    ASSERT_TRUE(write_file(m_chip / "info.json",
                           R"({"mpn": "ADS1115IDGSR", "manufacturer": "Texas Instruments", "package": "VSSOP-10"})"));
    ASSERT_TRUE(write_file(m_chip / (name + ".pdf"), make_pdf(3)));
  }

  // The part number is fixed here, so tests that pass --mpn have to build their own paths.
  fs::path out(const std::string& suffix) const { return m_chip / ("ADS1115IDGSR" + suffix); }

  // Read from disk at every call, so it shows the latest run; a copy kept from before a run goes
  // stale.
  nlohmann::json result_doc() const { return read_json_file(out("-extraction.result.json")); }

  ProgramRun extract(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"extract", m_chip.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_pinloom(args);
  }

  // A stub that knows only the second VSSOP-10 candidate, with a drawing.
  void serve_library(HttpStub& stub) {
    // Port 0 means the stub is not listening. The assertion leaves only this helper, not the test
    // that called it.
    ASSERT_NE(stub.port(), 0) << stub.error();
    stub.set_route(k_probe2, 200, m_drawing);
  }

  ScopedTempDir m_dir{"e2e"};
  // Initialised from m_dir, so it has to stay declared after it: members are initialised in order
  // of declaration.
  fs::path m_root = m_dir.path();
  fs::path m_chip;
  std::string m_drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(120, ' ') + "</svg>\n";
};

TEST_F(ExtractE2E, FullRunWritesEveryFileAndEndsOk) {
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  serve_library(stub);

  auto r = extract();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(std::string("OK: ") + k_summary + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pinloom ADS1115IDGSR: " + (m_chip / "ADS1115IDGSR.pdf").string() + " (3 pages, sha256 "),
            std::string::npos);
  EXPECT_NE(r.out.find("[svg] datasheet-derived SVG → " + out("-footprint.pinloom.svg").string()), std::string::npos);
  EXPECT_NE(r.out.find("[svg] pcbnew comparison SVG → " + out("-footprint.pcbnew.svg").string()), std::string::npos);
  EXPECT_NE(r.err.find("WARN: review needed — i2c_address_multidevice: {\"notes\":"), std::string::npos) << r.err;

  ASSERT_EQ(claude.calls(), 2);
  // Both passes must start the client with the same arguments; what differs between them is the
  // prompt, which is not in argv. The directory is compared in canonical form because the
  // temporary directory may itself be reached through a link.
  const std::vector<std::string> argv{"claude", "-p", "--output-format", "json", "--model", "claude-opus-4-7",
                                      "--add-dir", fs::canonical(m_chip).string(), "--max-budget-usd", "5.00"};
  EXPECT_EQ(claude.argv(1), argv);
  EXPECT_EQ(claude.argv(2), argv);
  // The exact requests in order: a miss on the first candidate, then the second one twice. An
  // extra or repeated probe fails here even if the outputs are right.
  EXPECT_EQ(stub.paths(), (std::vector<std::string>{k_probe1, k_probe2, k_probe2}));

  for (const char* suffix : {"-symbol.extracted.json", "-footprint.extracted.json", "-extraction.provenance.json",
                             "-extraction.result.json", "-footprint.pinloom.svg", "-footprint.authoritative.svg"}) {
    EXPECT_TRUE(fs::exists(out(suffix))) << suffix;
  }
  // The same drawing is written under two names, and the copies must not drift apart.
  EXPECT_EQ(*read_file(out("-footprint.pinloom.svg")), *read_file(out("-footprint.authoritative.svg")));
  EXPECT_EQ(*read_file(out("-footprint.pcbnew.svg")), m_drawing);
  // A SHA-256 digest is 256 bits, 64 hexadecimal digits, so a size of 64 also rules out a trailing
  // newline.
  EXPECT_EQ(read_file(m_chip / ".pinloom-cache" / "pdf-sha256.txt")->size(), 64u);

  auto doc = result_doc();
  EXPECT_EQ(doc["status"], "ok");
  EXPECT_EQ(doc["exit_code"], 0);
  EXPECT_EQ(doc["summary"], k_summary);
  // With both drawings present, the plain footprint_svg key points at the one derived from the
  // datasheet, not at the library's.
  EXPECT_EQ(doc["outputs"]["footprint_svg"], out("-footprint.pinloom.svg").string());
  EXPECT_EQ(doc["outputs"]["footprint_svg_pcbnew"], out("-footprint.pcbnew.svg").string());
  ASSERT_EQ(doc["hints"].size(), 1u);
  EXPECT_EQ(doc["hints"][0]["action"], "human_review");
  EXPECT_EQ(doc["hints"][0]["reason"], "i2c_address_multidevice");

  auto provenance = read_json_file(out("-extraction.provenance.json"));
  EXPECT_EQ(provenance["footprint"]["kicad_baseline"]["name"], "MSOP-10_3x3mm_P0.5mm");
  EXPECT_EQ(provenance["footprint"]["kicad_baseline_search_attempts"][0]["result"], "404");
  EXPECT_EQ(provenance["datasheet"]["page_count"], 3);
}

// KiCad itself reads the footprint back, and its pads are compared with those in the JSON, so the
// test depends on what the file means and not on how its text is laid out.
TEST_F(ExtractE2E, WritesAKiCadFootprintLibraryWithTheJsonPads) {
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  serve_library(stub);
  auto r = extract();
  ASSERT_EQ(r.status, 0) << r.err;

  const fs::path kicad_mod = m_chip / "ADS1115IDGSR.pretty" / "ADS1115IDGSR.kicad_mod";
  EXPECT_NE(r.out.find("[kicad] KiCad footprint → " + kicad_mod.string() + "\n"), std::string::npos) << r.out;
  const json read = read_with_kicad(kicad_mod);
  ASSERT_FALSE(read.is_null()) << "KiCad refused " << kicad_mod;
  const json footprint = read_json_file(out("-footprint.extracted.json"));
  ASSERT_TRUE(footprint.contains("pads"));
  EXPECT_EQ(pad_differences(read["pads"], footprint["pads"]), "");
  EXPECT_EQ(layout_faults(read, 0.25), std::vector<std::string>{});
  EXPECT_EQ(read["name"], "ADS1115IDGSR");
  EXPECT_TRUE(read["smd"]);

  // The new key comes last; the keys before it keep their order.
  auto text = read_file(out("-extraction.result.json"));
  ASSERT_TRUE(text);
  // The default json type sorts its keys by name and would hide a change of order; ordered_json
  // keeps the order of the file.
  const auto ordered = nlohmann::ordered_json::parse(*text);
  std::vector<std::string> keys;
  for (const auto& item : ordered["outputs"].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"symbol_json", "footprint_json", "provenance_json",
                                            "footprint_svg_pinloom", "footprint_svg_pcbnew", "footprint_svg",
                                            "footprint_svg_source", "footprint_kicad_mod"}));
  EXPECT_EQ(result_doc()["outputs"]["footprint_kicad_mod"], kicad_mod.string());

  // `svg` redraws without touching the footprint file or its key.
  const std::string before = *read_file(kicad_mod);
  ASSERT_EQ(run_pinloom({"svg", m_chip.string()}).status, 0);
  EXPECT_EQ(result_doc()["outputs"]["footprint_kicad_mod"], kicad_mod.string());
  EXPECT_EQ(*read_file(kicad_mod), before);
}

// The KiCad file is an extra: when its folder cannot be used, the run still ends with status 0,
// warns once and leaves the key out of the document, so a reader never finds a path to a file that
// was not written.
TEST_F(ExtractE2E, AFootprintFileThatCannotBeWrittenOnlyWarns) {
  const struct {
    const char* what;
    std::function<void(const fs::path& chip)> prepare;
    const char* warning;
  } cases[] = {
      {"a file in the way",
       [](const fs::path& chip) { ASSERT_TRUE(write_file(chip / "ADS1115IDGSR.pretty", "not a folder")); },
       ": Not a directory (os error 20)\n"},
      {"a link out of the output directory",
       [this](const fs::path& chip) {
         // The link's target lies outside the chip directory, so a write that followed the link
         // would leave a .kicad_mod there, which is looked for at the end of each case.
         fs::create_directories(m_root / "elsewhere");
         fs::create_directory_symlink(m_root / "elsewhere", chip / "ADS1115IDGSR.pretty");
       },
       " is a symbolic link \u2014 refusing to write through it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes the root itself away as well; make_chip creates it again along with the chip
    // directory.
    fs::remove_all(m_root);
    make_chip("ADS1115IDGSR");
    c.prepare(m_chip);
    FakeClaude claude;
    claude.push(symbol_reply());
    claude.push(footprint_reply());
    auto r = extract();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string pretty = (m_chip / "ADS1115IDGSR.pretty").string();
    // The two messages differ in shape. With P as the folder, a file in the way gives "creating P:
    // Not a directory (os error 20)", while a link gives "creating P: P is a symbolic link", so
    // the path is repeated only when the warning does not begin with a colon.
    const std::string warn = "WARN: [kicad] footprint file not written for ADS1115IDGSR: creating " + pretty +
                             (c.warning[0] == ':' ? "" : ": " + pretty) + c.warning;
    EXPECT_NE(r.err.find(warn), std::string::npos) << r.err;
    // First and last occurrence being the same means there is exactly one; the check above has
    // already ruled out that there is none.
    EXPECT_EQ(r.err.find("[kicad]"), r.err.rfind("[kicad]")) << "one warning";
    auto doc = result_doc();
    EXPECT_EQ(doc["status"], "ok");
    EXPECT_FALSE(doc["outputs"].contains("footprint_kicad_mod"));
    EXPECT_FALSE(fs::exists(m_root / "elsewhere" / "ADS1115IDGSR.kicad_mod"));
  }
}

// One client serves the whole test, so its call count runs on: 2 after the first run, still 2
// after the cache hit, then 4, 6, 8 and 10, as each full run adds a symbol and a footprint call.
TEST_F(ExtractE2E, SecondRunIsACacheHitUntilForced) {
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  serve_library(stub);
  ASSERT_EQ(extract().status, 0);

  auto again = extract({"--json-only"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "OK: ADS1115IDGSR — cached extraction at " + out("-extraction.provenance.json").string() +
                           " (use --force to re-run)\n");
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(claude.calls(), 2);

  // Only an earlier run whose document says it succeeded, and whose files
  // are all in place, is reused; anything else is a run of its own, and a
  // progress line says why.
  auto doc = result_doc();
  // The status stays "ok" while the exit code says 2. A document that contradicts itself is not
  // proof of success, so the run is done again and writes a consistent one.
  doc["exit_code"] = 2;
  ASSERT_TRUE(write_file(out("-extraction.result.json"), to_pretty_json(doc)));
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  auto inconsistent = extract();
  EXPECT_EQ(inconsistent.status, 0) << inconsistent.err;
  EXPECT_NE(inconsistent.out.find("not reusing earlier outputs: the earlier run ended ok with exit code 2\n"),
            std::string::npos)
      << inconsistent.out;
  EXPECT_EQ(claude.calls(), 4);
  EXPECT_EQ(result_doc()["exit_code"], 0);

  fs::remove(out("-extraction.result.json"));
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  auto undocumented = extract();
  EXPECT_EQ(undocumented.status, 0);
  EXPECT_NE(undocumented.out.find("not reusing earlier outputs: no result document of a finished run\n"),
            std::string::npos);
  EXPECT_EQ(claude.calls(), 6);

  // Everything needed for a cache hit is in place again at this point, so the flag alone causes
  // these two calls.
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  auto forced = extract({"--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(claude.calls(), 8);
  EXPECT_EQ(result_doc()["status"], "ok");

  // Without the footprint file it is a full run again.
  fs::remove(out("-footprint.extracted.json"));
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  EXPECT_EQ(extract().status, 0);
  EXPECT_EQ(claude.calls(), 10);
}

TEST_F(ExtractE2E, RefusalNeedsABetterPdf) {
  // Plain prose where JSON is expected. It has to be recognised as a refusal and end with status 2
  // after a single call, not be retried like an answer that fails validation.
  const std::string refusal = "I am unable to proceed: this PDF is a user guide, not the datasheet.\nIt has no pinout.";
  const std::string warn =
      "WARN: ADS1115IDGSR — extractor refused: supplied PDF doesn't contain the right pinout (likely a module's "
      "SoC datasheet was passed instead of the module datasheet, or the wrong variant). Re-call with a different "
      "--pdf.\n";
  {
    FakeClaude claude;
    claude.push_answer(refusal);
    auto r = extract();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, warn);
    EXPECT_EQ(claude.calls(), 1);
    auto doc = result_doc();
    EXPECT_EQ(doc["status"], "needs_better_pdf");
    EXPECT_EQ(doc["exit_code"], 2);
    // The chip's own PDF is the only one in the directory, so there is no alternative to suggest
    // and the hints stay an empty array.
    EXPECT_EQ(doc["hints"], nlohmann::json::array());
    EXPECT_EQ(doc["review_required"][0]["reason"], "module_external_pinout_missing");
    EXPECT_EQ(*read_file(m_chip / ".pinloom-cache" / "claude-symbol-refusal.txt"), refusal);
    EXPECT_FALSE(fs::exists(out("-symbol.extracted.json")));
  }
  // Four neighbours, two of which are offered: notes.txt and the upper-case scan.PDF are left out,
  // as is the PDF just refused. The datasheet comes before the errata although it was written
  // second. Their content is a single letter, so being listed does not depend on being a readable
  // PDF.
  for (const char* name : {"ADS1115-errata.pdf", "ADS1115-datasheet.pdf", "scan.PDF", "notes.txt"})
    ASSERT_TRUE(write_file(m_chip / name, "x"));
  FakeClaude claude;
  // The other form of refusal: valid JSON with no pins and a review reason. It leads to the same
  // status, and the hint carries module_external_pinout_missing in place of the reason given by
  // the client.
  claude.push_answer(R"({"pins": [], "review_required": [{"reason": "pinout_supplement_required"}]})");
  auto r = extract();
  EXPECT_EQ(r.status, 2);
  auto hints = result_doc()["hints"];
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0]["action"], "try_alternate_pdf");
  EXPECT_EQ(hints[0]["reason"], "module_external_pinout_missing");
  EXPECT_EQ(hints[0]["candidates"], (nlohmann::json{(m_chip / "ADS1115-datasheet.pdf").string(),
                                                    (m_chip / "ADS1115-errata.pdf").string()}));
}

TEST_F(ExtractE2E, ValidationFailureIsRetriedOnce) {
  FakeClaude claude;
  // Well-formed JSON that breaks a rule of the symbol pass, so what is tested is the validation
  // and not the parser.
  claude.push_answer(R"({"symbolName": "ADS1115", "pins": [], "review_required": []})");
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  auto r = extract();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("WARN: symbol-pass validation failed: pins[] is empty — retrying once\n"), std::string::npos);
  // The rejected symbol answer, its retry and the footprint pass.
  ASSERT_EQ(claude.calls(), 3);
  // The retry repeats the first prompt in full and appends the validation message, so the second
  // call does not rely on the client remembering the first.
  EXPECT_EQ(claude.prompt(2), claude.prompt(1) +
                                  "\n\nYour previous response failed validation:\npins[] is empty\n\n"
                                  "Respond again with corrected JSON only.");
  EXPECT_EQ(claude.argv(2)[0], "claude");
}

// Each row brings the run to a halt at a different stage. The reason in the document is the same
// for all of them, and stage_reason tells them apart.
TEST_F(ExtractE2E, EveryStopIsUnrecoverableWithItsStage) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::vector<std::string> flags;
    std::function<void(const fs::path& chip)> prepare;
    const char* error_prefix;
    const char* stage;
  };
  FakeReply crash;
  crash.err = "boom\n";
  crash.exit_code = 1;
  // Parses as JSON but has empty bodyDimensions. It is queued twice in its row because the first
  // rejection is followed by one retry.
  FakeReply bad_fp = reply_with(FakeClaude::envelope(R"({"package_name": "VSSOP-10", "bodyDimensions": {}})"));
  const std::vector<Case> cases = {
      {"symbol runner error", {crash}, {}, nullptr,
       // The client's own newline is shown escaped: it cannot start a line.
       "ERROR: symbol-pass failed: claude CLI exited exit status: 1: boom\\n\n", "symbol_pass_error"},
      {"footprint validation twice", {symbol_reply(), bad_fp, bad_fp}, {}, nullptr,
       "ERROR: footprint-pass failed: footprint-pass validation failed after retry", "footprint_pass_error"},
      {"no cached symbol", {}, {"--footprint-only"}, nullptr,
       "ERROR: --footprint-only requires a cached symbol pass: reading cached symbol at ", "no_cached_symbol"},
      {"emit error", {symbol_reply(), footprint_reply()}, {},
       [](const fs::path& chip) { fs::create_directories(chip / "ADS1115IDGSR-symbol.extracted.json"); },
       "ERROR: emit failed: writing ", "emit_error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_root);
    make_chip("ADS1115IDGSR");
    // Rows without preparation hold an empty std::function, which throws when called.
    if (c.prepare) c.prepare(m_chip);
    FakeClaude claude;
    for (const auto& reply : c.replies) claude.push(reply);
    auto r = extract(c.flags);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(c.error_prefix), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ERROR:"), r.err.rfind("ERROR:")) << "exactly one ERROR line";
    auto doc = result_doc();
    EXPECT_EQ(doc["status"], "unrecoverable");
    EXPECT_EQ(doc["exit_code"], 3);
    EXPECT_EQ(doc["review_required"][0]["stage_reason"], c.stage);
    EXPECT_EQ(doc["review_required"][0]["reason"], "unrecoverable_extraction_error");
    EXPECT_EQ(doc["hints"][0]["action"], "human_review");
    EXPECT_EQ(doc["summary"], std::string("ADS1115IDGSR — unrecoverable: ") + c.stage);
    // The queue length doubles as the expected number of calls: 1 for the crash, which is not
    // retried, 3 for the footprint row (one symbol, two footprint answers), 0 without a cached
    // symbol and 2 for the emit error.
    EXPECT_EQ(claude.calls(), static_cast<int>(c.replies.size()));
  }
}

TEST_F(ExtractE2E, LoggedOutClientNamesItsReason) {
  // The real client's reply when logged out: exit 1, empty stderr, the
  // reason only in the envelope on stdout.
  FakeClaude claude;
  claude.push(logged_out_reply());
  auto r = extract({"--json-only"});
  const std::string reason = "claude CLI exited exit status: 1: Not logged in · Please run /login";
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  // The client's reason must reach the user unchanged in three places: this line and the notes of
  // both the review entry and the hint.
  EXPECT_EQ(r.err, "ERROR: symbol-pass failed: " + reason + "\n");
  EXPECT_EQ(claude.calls(), 1);
  auto doc = result_doc();
  EXPECT_EQ(doc["review_required"][0]["notes"], reason);
  EXPECT_EQ(doc["hints"][0]["notes"], reason);
}

TEST_F(ExtractE2E, SymbolOnlyThenFootprintOnly) {
  FakeClaude claude;
  claude.push(symbol_reply());
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  serve_library(stub);
  auto r = extract({"--symbol-only"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("OK: ADS1115IDGSR — 10 pins, package (no footprint pass) (0 pads), no stdlib match, "
                       "groups: POWER, GROUND, I2C, ADC, ALERT, review_required: 1\n"),
            std::string::npos);
  EXPECT_EQ(claude.calls(), 1);
  // The library is asked only for a footprint, so the symbol pass alone sends no request although
  // the stub is ready to answer.
  EXPECT_TRUE(stub.paths().empty());
  EXPECT_FALSE(fs::exists(out("-footprint.extracted.json")));
  EXPECT_FALSE(fs::exists(out("-footprint.pinloom.svg")));
  auto doc = result_doc();
  EXPECT_TRUE(doc["outputs"]["footprint_json"].is_null());
  EXPECT_FALSE(doc["outputs"].contains("footprint_svg"));
  EXPECT_FALSE(doc["outputs"].contains("footprint_kicad_mod"));
  EXPECT_FALSE(fs::exists(m_chip / "ADS1115IDGSR.pretty"));
  // The source key is there even though footprint_svg is not, so its presence does not mean that a
  // drawing exists.
  EXPECT_EQ(doc["outputs"]["footprint_svg_source"], "pinloom-datasheet-derived");
  for (const auto& hint : doc["hints"]) EXPECT_NE(hint["action"], "use_datasheet_extracted_footprint");

  // The footprint pass alone reuses the cached symbol pass.
  claude.push(footprint_reply());
  auto fp = extract({"--footprint-only"});
  EXPECT_EQ(fp.status, 0) << fp.err;
  EXPECT_EQ(claude.calls(), 2);
  // The pin name can only have come from the symbol pass on disk: this run made a single client
  // call, for the footprint.
  EXPECT_NE(claude.prompt(2).find("\"name\": \"ADDR\""), std::string::npos);
  EXPECT_TRUE(fs::exists(out("-footprint.extracted.json")));
  // Two separate passes must end in the same summary as one full run.
  EXPECT_EQ(result_doc()["summary"], k_summary);
}

TEST_F(ExtractE2E, UnreachableServiceStillEndsOk) {
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  auto r = extract();  // nothing listens on the stub port
  ASSERT_EQ(r.status, 0) << r.err;
  auto doc = result_doc();
  // One more than with the library at hand: after the review hint comes advice to use the
  // footprint extracted from the datasheet, since no library match could be found.
  ASSERT_EQ(doc["hints"].size(), 2u);
  EXPECT_EQ(doc["hints"][1], (nlohmann::json{{"action", "use_datasheet_extracted_footprint"}, {"package", "VSSOP-10"}}));
  auto provenance = read_json_file(out("-extraction.provenance.json"));
  // A failed connection is recorded as "err:" and some text, distinct from the "404" of a service
  // that answered without a match. Calling rfind with position 0 is a test for a prefix.
  for (const auto& attempt : provenance["footprint"]["kicad_baseline_search_attempts"])
    EXPECT_EQ(attempt["result"].get<std::string>().rfind("err:", 0), 0u);
  EXPECT_TRUE(fs::exists(out("-footprint.pinloom.svg")));
  EXPECT_FALSE(fs::exists(out("-footprint.pcbnew.svg")));
}

TEST_F(ExtractE2E, UnwritableOutputDirectoryStopsBeforeAnyModelCall) {
  FakeClaude claude;
  // Nothing can be created beneath a regular file, whoever runs the test; permission bits would
  // not stop root.
  ASSERT_TRUE(write_file(m_root / "blocker", "a file, not a directory"));
  auto r = extract({"--out-dir", (m_root / "blocker" / "out").string()});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ERROR: creating cache dir\n");
  EXPECT_EQ(claude.calls(), 0);
}

TEST_F(ExtractE2E, JsonOnlyLeavesOnlyTheOkLine) {
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  serve_library(stub);
  auto r = extract({"--json-only"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("OK: ") + k_summary + "\n");
  // The recorded replies still hold an entry for review, but its WARN line is dropped under
  // --json-only; the entry remains in the summary's count.
  EXPECT_EQ(r.err, "");
}

TEST_F(ExtractE2E, AwkwardDirectoryAndPartNamesStayInTheOutputDirectory) {
  fs::remove_all(m_root);
  // Spaces, quotes, a non-ASCII letter and shell syntax in one name. It would be split or expanded
  // if the client were started through a shell, so argv is checked for the path in one piece.
  make_chip("ADC 'ä' $(touch x); |&");
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  auto r = extract({"--mpn", "LM2596S-5.0/NOPB"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(claude.argv(1)[7], fs::canonical(m_chip).string());
  EXPECT_TRUE(fs::exists(m_chip / "LM2596S-5.0_NOPB-symbol.extracted.json"));
  EXPECT_TRUE(fs::exists(m_chip / "LM2596S-5.0_NOPB-extraction.result.json"));
  // A slash taken literally would have made this a directory; in file names it becomes an
  // underscore, while the document keeps the part number as given.
  EXPECT_FALSE(fs::exists(m_chip / "LM2596S-5.0"));
  auto doc = read_json_file(m_chip / "LM2596S-5.0_NOPB-extraction.result.json");
  EXPECT_EQ(doc["mpn"], "LM2596S-5.0/NOPB");
}

// Two naming rules meet here. Output files replace just the slash, giving LM"2596":S_5$, while the
// KiCad name also replaces the quotes, the colon and the dollar sign, giving LM_2596__S_5_. The
// double underscore stands for the closing quote and the colon.
TEST_F(ExtractE2E, FootprintNameIsOneThatKiCadAccepts) {
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  auto r = extract({"--mpn", "LM\"2596\":S/5$"});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path kicad_mod = m_chip / "LM_2596__S_5_.pretty" / "LM_2596__S_5_.kicad_mod";
  auto doc = read_json_file(m_chip / "LM\"2596\":S_5$-extraction.result.json");
  EXPECT_EQ(doc["outputs"]["footprint_kicad_mod"], kicad_mod.string());
  const json read = read_with_kicad(kicad_mod);
  ASSERT_FALSE(read.is_null());
  EXPECT_EQ(read["name"], "LM_2596__S_5_");
  // The description is free text, so it keeps the original part number; reading it back through
  // KiCad shows that the quotes in it survive the file format.
  EXPECT_EQ(read["description"].get<std::string>().rfind("VSSOP-10 land pattern of LM\"2596\":S/5$ (", 0), 0u);
}

TEST_F(ExtractE2E, InspectAndSvgReadARealRun) {
  FakeClaude claude;
  claude.push(symbol_reply());
  claude.push(footprint_reply());
  HttpStub stub(PINLOOM_TEST_STUB_PORT);
  serve_library(stub);
  ASSERT_EQ(extract().status, 0);

  auto inspect = run_pinloom({"inspect", m_chip.string()});
  EXPECT_EQ(inspect.status, 0);
  EXPECT_EQ(inspect.out.rfind("MPN: ADS1115IDGSR (manufacturer: Texas Instruments)\nPackage: VSSOP-10\n"
                              "Stdlib match: Package_SO:MSOP-10_3x3mm_P0.5mm\nPins extracted: 10\n"
                              "review_required entries: 1\n  - {\"notes\":",
                              0),
            0u)
      << inspect.out;

  const std::string before = *read_file(out("-extraction.result.json"));
  // Removed so that finding it later proves that svg drew it again.
  fs::remove(out("-footprint.pinloom.svg"));
  auto svg = run_pinloom({"svg", m_chip.string()});
  EXPECT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(svg.out, "OK: wrote " + out("-footprint.pinloom.svg").string() + " (pinloom-datasheet-derived)\n" +
                         "OK: wrote " + out("-footprint.pcbnew.svg").string() + " (pcbnew-stdlib)\n");
  EXPECT_TRUE(fs::exists(out("-footprint.pinloom.svg")));
  // The same drawings again: the document is rewritten byte for byte, its
  // keys still in their declared order.
  EXPECT_EQ(*read_file(out("-extraction.result.json")), before);
  // Exactly 20 characters: the brace, the newline, two spaces and the 16 of the quoted key.
  EXPECT_EQ(before.substr(0, 20), "{\n  \"schema_version\"");
}

}  // namespace
}  // namespace pinloom
