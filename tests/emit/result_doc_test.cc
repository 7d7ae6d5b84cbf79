#include "emit/result_doc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "extract/chip_context.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const k_sha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

std::string golden_text(const std::string& name) {
  auto text = read_file(fs::path(PINLOOM_TEST_SOURCE_DIR) / "tests/emit/golden" / name);
  EXPECT_TRUE(text) << name;
  return text ? *text : "";
}

// Hints as one line each, for comparing whole lists.
std::string describe(const std::vector<Hint>& hints) {
  std::string out;
  for (const Hint& hint : hints) {
    if (auto* h = std::get_if<TryAlternatePdf>(&hint)) {
      out += "try_alternate_pdf " + h->reason;
      for (const auto& c : h->candidates) out += " " + c.string();
    } else if (auto* h = std::get_if<UpdateUpstreamMetadata>(&hint)) {
      out += "update_upstream_metadata " + h->file.string() + " " + h->key + " [" + h->current + "] [" +
             h->extracted + "]";
    } else if (auto* h = std::get_if<HumanReview>(&hint)) {
      out += "human_review [" + h->reason + "] [" + h->notes + "]";
    } else if (auto* h = std::get_if<UseDatasheetExtractedFootprint>(&hint)) {
      out += "use_datasheet_extracted_footprint " + h->package;
    }
    out += "\n";
  }
  return out;
}

class ResultDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir.emplace("result");
    m_root = m_dir->path();
  }
  void TearDown() override { m_dir.reset(); }

  ChipContext context(const std::string& mpn, const std::string& chip) const {
    ChipContext ctx;
    ctx.mpn = mpn;
    ctx.chip_dir = "/chips/" + chip;
    ctx.pdf = "/chips/" + chip + "/" + chip + ".pdf";
    ctx.pdf_sha256 = k_sha;
    ctx.out_dir = m_root;
    return ctx;
  }

  std::string written(const ChipContext& ctx) const {
    auto text = read_file(result_path(ctx));
    EXPECT_TRUE(text) << "no result document";
    return text ? *text : "";
  }

  std::optional<ScopedTempDir> m_dir;
  fs::path m_root;
};

TEST_F(ResultDocTest, OkDocumentWithHintsAndAllOutputs) {
  ChipContext ctx = context("TPX7021", "TPX7021");
  ctx.manufacturer = "Korvane Semi";
  ctx.package = "VSSOP-10";
  const std::vector<json> review = {
      json::parse(R"({"reason": "package_mismatch_in_hint", "page": 1, "notes": "info.json says VSSOP-10"})"),
      json::parse(R"({"reason": "pin_function_unclear", "note": "pin 7 — NC or GND?", "pins": [7],
                      "confidence": 0.5})"),
      json::parse(R"({"reason": "thermal_pad", "notes": 3.0, "note": "ignored"})"),
  };
  const std::string dir = "/chips/TPX7021/TPX7021";
  Outputs outputs;
  outputs.symbol_json = dir + "-symbol.extracted.json";
  outputs.footprint_json = dir + "-footprint.extracted.json";
  outputs.provenance_json = dir + "-extraction.provenance.json";
  outputs.footprint_svg_pinloom = dir + "-footprint.pinloom.svg";
  outputs.footprint_svg_pcbnew = dir + "-footprint.pcbnew.svg";
  outputs.footprint_svg = dir + "-footprint.pinloom.svg";
  outputs.footprint_kicad_mod = "/chips/TPX7021/TPX7021.pretty/TPX7021.kicad_mod";

  auto hints = ok_hints(ctx, review, std::string("VSON-10"), false);
  const ResultDoc doc = result_ok(
      ctx, "claude-opus-4-7",
      "TPX7021 — 10 pins, package VSON-10 (10 pads), no stdlib match, groups: POWER, I2C, review_required: 3",
      review, std::move(hints), outputs);
  ASSERT_TRUE(write_result(ctx, doc));
  EXPECT_EQ(result_path(ctx), m_root / "TPX7021-extraction.result.json");
  EXPECT_EQ(written(ctx), golden_text("result_ok.json"));
}

TEST_F(ResultDocTest, SymbolOnlyOkDocument) {
  const ChipContext ctx = context("TPX7021", "TPX7021");
  auto hints = ok_hints(ctx, {}, std::nullopt, false);
  EXPECT_TRUE(hints.empty()) << "no footprint pass, no footprint hint";
  Outputs outputs;
  outputs.symbol_json = "/chips/TPX7021/TPX7021-symbol.extracted.json";
  outputs.provenance_json = "/chips/TPX7021/TPX7021-extraction.provenance.json";
  const ResultDoc doc = result_ok(ctx, "claude-sonnet-4-5",
                                  "TPX7021 — 10 pins, package (no footprint pass) (0 pads), no stdlib "
                                  "match, groups: (no groups), review_required: 0",
                                  {}, hints, outputs);
  ASSERT_TRUE(write_result(ctx, doc));
  EXPECT_EQ(written(ctx), golden_text("result_ok_symbol_only.json"));
}

TEST_F(ResultDocTest, NeedsBetterPdfListsCandidates) {
  ChipContext ctx = context("ESP32-WROOM-32E", "ESP32-WROOM-32E");
  ctx.manufacturer = "Espressif";
  const std::string summary =
      "ESP32-WROOM-32E — extractor refused: supplied PDF doesn't contain the right pinout (likely a "
      "module's SoC datasheet was passed instead of the module datasheet, or the wrong variant). "
      "Re-call with a different --pdf.";
  const ResultDoc doc = result_needs_better_pdf(
      ctx, "claude-opus-4-7", summary,
      {json::parse(R"({"reason": "module_external_pinout_missing", "notes": "this is the ESP32 SoC datasheet"})")},
      {"/chips/ESP32-WROOM-32E/esp32-wroom-32e-module-datasheet.pdf",
       "/chips/ESP32-WROOM-32E/esp32-technical-reference.pdf"});
  ASSERT_TRUE(write_result(ctx, doc));
  EXPECT_EQ(written(ctx), golden_text("result_needs_better_pdf.json"));
}

TEST_F(ResultDocTest, NeedsBetterPdfWithoutCandidatesHasNoHints) {
  const ChipContext ctx = context("X", "X");
  auto text = result_text(result_needs_better_pdf(ctx, "m", "s", {}, {}));
  ASSERT_TRUE(text);
  const json doc = json::parse(*text);
  EXPECT_EQ(doc["hints"], json::array());
  EXPECT_EQ(doc["outputs"], json::parse(R"({"symbol_json": null, "footprint_json": null,
                                             "provenance_json": null})"));
  EXPECT_EQ(doc["manufacturer"], nullptr);
}

TEST_F(ResultDocTest, UnrecoverableKeepsSlashedPartNumberOutOfTheFileName) {
  ChipContext ctx = context("LM2596S-5.0/NOPB", "LM2596S");
  ctx.manufacturer = "Texas Instruments";
  record_unrecoverable(ctx, "claude-opus-4-7", "symbol_pass_error",
                       "symbol-pass failed: claude exited with exit status: 1");
  EXPECT_EQ(result_path(ctx), m_root / "LM2596S-5.0_NOPB-extraction.result.json");
  EXPECT_EQ(written(ctx), golden_text("result_unrecoverable.json"));
}

TEST_F(ResultDocTest, UnrecoverableIgnoresWriteFailure) {
  ASSERT_TRUE(write_file(m_root / "plain", "x"));
  ChipContext ctx = context("X", "X");
  ctx.out_dir = m_root / "plain";
  record_unrecoverable(ctx, "m", "emit_error", "boom");  // must not crash or throw
  EXPECT_FALSE(path_exists(result_path(ctx)));
}

TEST_F(ResultDocTest, WriteFailureNamesThePath) {
  ASSERT_TRUE(write_file(m_root / "plain", "x"));
  ChipContext ctx = context("X", "X");
  ctx.out_dir = m_root / "plain";
  auto written = write_result(ctx, result_unrecoverable(ctx, "m", "emit_error", "boom"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "writing " + (m_root / "plain" / "X-extraction.result.json").string());
  EXPECT_TRUE(written.error().cause);
}

TEST_F(ResultDocTest, NonUtf8PathFailsTheWholeWrite) {
  const fs::path bad = "/chips/\xff/x.pdf";
  const ChipContext ctx = context("X", "X");
  const struct {
    const char* what;
    ResultDoc doc;
  } cases[] = {
      {"datasheet", [&] {
         ResultDoc d = result_unrecoverable(ctx, "m", "emit_error", "boom");
         d.datasheet_used = bad;
         return d;
       }()},
      {"candidate", result_needs_better_pdf(ctx, "m", "s", {}, {"/ok.pdf", bad})},
      {"output", [&] {
         Outputs o;
         o.footprint_svg_pcbnew = bad;
         return result_ok(ctx, "m", "s", {}, {}, o);
       }()},
      {"hint file", [&] {
         ChipContext odd = ctx;
         odd.chip_dir = "/chips/\xfe";
         return result_ok(ctx, "m", "s", {}, ok_hints(odd, {json{{"reason", "package_mismatch_in_hint"}}}, {}, true),
                          {});
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto written = write_result(ctx, c.doc);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "path contains invalid UTF-8 characters");
    EXPECT_FALSE(path_exists(result_path(ctx)));
  }
}

TEST(OkHints, FollowReviewItemsThenFootprintFallback) {
  ChipContext with_package;
  with_package.chip_dir = "/c/U1";
  with_package.package = "SOIC-8";
  ChipContext without_package;
  without_package.chip_dir = "/c/U1";

  const struct {
    const char* name;
    const ChipContext* ctx;
    const char* review;
    std::optional<std::string> extracted;
    bool matched;
    const char* want;
  } cases[] = {
      {"mismatch without hint or footprint", &without_package,
       R"([{"reason": "package_mismatch_in_hint"}])", std::nullopt, false,
       "update_upstream_metadata /c/U1/info.json package [] []\n"},
      {"mismatch with both values", &with_package, R"([{"reason": "package_mismatch_in_hint", "notes": "x"}])",
       "SOIC-8-EP", true, "update_upstream_metadata /c/U1/info.json package [SOIC-8] [SOIC-8-EP]\n"},
      {"notes of the wrong type shadow note", &with_package, R"([{"reason": "r", "notes": 5, "note": "n"}])",
       std::nullopt, false, "human_review [r] []\n"},
      {"note used without notes", &with_package, R"([{"reason": "r", "note": "n"}])", std::nullopt, false,
       "human_review [r] [n]\n"},
      {"null notes", &with_package, R"([{"reason": "r", "notes": null, "note": "n"}])", std::nullopt, false,
       "human_review [r] []\n"},
      {"note of the wrong type", &with_package, R"([{"reason": "r", "note": ["n"]}])", std::nullopt, false,
       "human_review [r] []\n"},
      {"reason not text", &with_package, R"([{"reason": 7, "notes": "x"}, "loose", null])", std::nullopt,
       false, "human_review [] [x]\nhuman_review [] []\nhuman_review [] []\n"},
      {"unmatched footprint adds fallback last", &with_package, R"([{"reason": "r"}])", "QFN-16", false,
       "human_review [r] []\nuse_datasheet_extracted_footprint QFN-16\n"},
      {"matched footprint adds nothing", &with_package, "[]", "QFN-16", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json parsed = json::parse(c.review);
    const std::vector<json> review(parsed.begin(), parsed.end());
    EXPECT_EQ(describe(ok_hints(*c.ctx, review, c.extracted, c.matched)), c.want);
  }
}

TEST(StatusText, NamesEachStatus) {
  EXPECT_STREQ(status_text(Status::ok), "ok");
  EXPECT_STREQ(status_text(Status::needs_better_pdf), "needs_better_pdf");
  EXPECT_STREQ(status_text(Status::unrecoverable), "unrecoverable");
}

class ReadResultTest : public ResultDocTest {
 protected:
  Result<ResultDoc> read_text(const std::string& text) {
    const fs::path path = m_root / "doc.json";
    EXPECT_TRUE(write_file(path, text));
    return read_result(path);
  }
  // The golden ok document with `edit` applied to its parsed form.
  std::string edited(const std::function<void(nlohmann::ordered_json&)>& edit) {
    auto doc = nlohmann::ordered_json::parse(golden_text("result_ok.json"));
    edit(doc);
    return doc.dump(2);
  }
};

TEST_F(ReadResultTest, ReadsBackWhatWasWritten) {
  for (const char* name : {"result_ok.json", "result_ok_symbol_only.json", "result_needs_better_pdf.json",
                           "result_unrecoverable.json"}) {
    SCOPED_TRACE(name);
    auto doc = read_text(golden_text(name));
    ASSERT_TRUE(doc) << doc.error().message;
    auto again = result_text(*doc);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, golden_text(name));
  }
  auto doc = read_text(golden_text("result_needs_better_pdf.json"));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->status, Status::needs_better_pdf);
  EXPECT_EQ(doc->exit_code, 2);
  EXPECT_FALSE(doc->outputs.symbol_json);
  auto ok = read_text(golden_text("result_ok.json"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->outputs.footprint_kicad_mod, fs::path("/chips/TPX7021/TPX7021.pretty/TPX7021.kicad_mod"));
}

TEST_F(ReadResultTest, AcceptsLooseButCompleteDocuments) {
  const struct {
    const char* name;
    std::function<void(nlohmann::ordered_json&)> edit;
  } cases[] = {
      {"unknown key", [](auto& d) { d["extra"] = {1, 2}; }},
      {"no manufacturer", [](auto& d) { d.erase("manufacturer"); }},
      {"null manufacturer", [](auto& d) { d["manufacturer"] = nullptr; }},
      {"empty outputs", [](auto& d) { d["outputs"] = nlohmann::ordered_json::object(); }},
      {"null outputs keys", [](auto& d) { d["outputs"]["footprint_svg"] = nullptr; }},
      {"written before the KiCad footprint", [](auto& d) { d["outputs"].erase("footprint_kicad_mod"); }},
      {"null KiCad footprint", [](auto& d) { d["outputs"]["footprint_kicad_mod"] = nullptr; }},
      {"review of any values", [](auto& d) { d["review_required"] = {1, "x", nullptr}; }},
      {"hint with extra field", [](auto& d) { d["hints"][0]["why"] = "x"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = read_text(edited(c.edit));
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->exit_code, 0);
  }
}

TEST_F(ReadResultTest, RejectsIncompleteOrMalformedDocuments) {
  const struct {
    const char* name;
    std::string text;
    const char* want;  // nullptr: any message
  } cases[] = {
      {"no claude_model", edited([](auto& d) { d.erase("claude_model"); }), "missing field `claude_model`"},
      {"no outputs", edited([](auto& d) { d.erase("outputs"); }), "missing field `outputs`"},
      {"no exit code", edited([](auto& d) { d.erase("exit_code"); }), "missing field `exit_code`"},
      {"duplicate status", "{\"status\": \"ok\", " + golden_text("result_ok.json").substr(1),
       "duplicate field `status`"},
      {"unknown status", edited([](auto& d) { d["status"] = "fine"; }), nullptr},
      {"exit code as text", edited([](auto& d) { d["exit_code"] = "0"; }), nullptr},
      {"unknown hint action", edited([](auto& d) { d["hints"][1]["action"] = "panic"; }), nullptr},
      {"hint without action", edited([](auto& d) { d["hints"][1].erase("action"); }), "missing field `action`"},
      {"hint missing a field", edited([](auto& d) { d["hints"][0].erase("current"); }),
       "missing field `current`"},
      {"candidates not paths", edited([](auto& d) {
         d["hints"] = nlohmann::ordered_json::parse(
             R"([{"action": "try_alternate_pdf", "reason": "r", "candidates": [1]}])");
       }),
       nullptr},
      {"outputs not an object", edited([](auto& d) { d["outputs"] = nlohmann::ordered_json::array(); }), nullptr},
      {"output path a number", edited([](auto& d) { d["outputs"]["symbol_json"] = 3; }), nullptr},
      {"review not an array", edited([](auto& d) { d["review_required"] = "x"; }), nullptr},
      {"trailing garbage", golden_text("result_ok.json") + "}", nullptr},
      {"not an object", "[]", nullptr},
      {"empty", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = read_text(c.text);
    ASSERT_FALSE(doc);
    if (c.want) {
      EXPECT_EQ(doc.error().message, c.want);
    }
  }
}

TEST_F(ReadResultTest, RepeatedKeysMatterOnlyInTheDocumentsOwnMembers) {
  // `text` with the first `anchor` followed by `insert`.
  auto with = [](std::string text, const std::string& anchor, const std::string& insert) {
    const auto at = text.find(anchor);
    EXPECT_NE(at, std::string::npos) << anchor;
    return text.insert(at + anchor.size(), insert);
  };
  const std::string golden = golden_text("result_ok.json");
  const std::string review_repeat = with(golden, "\"page\": 1,", " \"page\": 2,");
  auto doc = read_text(review_repeat);
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(doc->review_required[0]["page"], 2);  // the last value wins, as elsewhere

  const struct {
    const char* name;
    std::string text;
    const char* want;
  } rejected[] = {
      {"hint member", with(golden, "\"key\": \"package\",", " \"key\": \"mpn\","), "duplicate field `key`"},
      {"outputs member", with(golden, "\"outputs\": {", " \"footprint_svg\": null,"),
       "duplicate field `footprint_svg`"},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.name);
    auto bad = read_text(c.text);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, c.want);
  }
}

TEST_F(ReadResultTest, MissingFileIsAnError) {
  EXPECT_FALSE(read_result(m_root / "absent.json"));
}

// The outputs of a finished run in m_root, and the context to find them by.
class FinishedExtractionTest : public ResultDocTest {
 protected:
  void SetUp() override {
    ResultDocTest::SetUp();
    m_ctx = context("TPX7021", "TPX7021");
    for (const auto& path : {m_ctx.symbol_json_path(), m_ctx.footprint_json_path(), m_ctx.provenance_json_path()})
      ASSERT_TRUE(write_file(path, "{}\n"));
    ASSERT_TRUE(write_file(m_ctx.output_file("-footprint.pinloom.svg"), "<svg/>\n"));
    Outputs outputs;
    outputs.symbol_json = m_ctx.symbol_json_path();
    outputs.footprint_json = m_ctx.footprint_json_path();
    outputs.provenance_json = m_ctx.provenance_json_path();
    outputs.footprint_svg_pinloom = m_ctx.output_file("-footprint.pinloom.svg");
    m_doc = result_ok(m_ctx, "m", "summary", {}, {}, outputs);
  }

  ChipContext m_ctx;
  ResultDoc m_doc;
};

TEST_F(FinishedExtractionTest, OnlyACompleteSuccessfulRunIsReused) {
  // "@" stands for the directory of the case.
  const std::string symbol = "@TPX7021-symbol.extracted.json";
  const struct {
    const char* name;
    std::function<void(ResultDoc&)> edit_doc;  // nullptr: write no document
    std::function<void(const ChipContext&)> edit_files;
    std::string want;  // empty: reused
  } cases[] = {
      {"complete", [](ResultDoc&) {}, nullptr, ""},
      {"no document", nullptr, nullptr, "no result document of a finished run"},
      {"refused run", [](ResultDoc& d) { d.status = Status::needs_better_pdf; d.exit_code = 2; }, nullptr,
       "the earlier run ended needs_better_pdf with exit code 2"},
      {"status and exit code disagree", [](ResultDoc& d) { d.exit_code = 3; }, nullptr,
       "the earlier run ended ok with exit code 3"},
      {"another part", [](ResultDoc& d) { d.mpn = "TPX7022"; }, nullptr, "the result document is for part TPX7022"},
      {"symbol-only run", [](ResultDoc& d) { d.outputs.footprint_json.reset(); }, nullptr,
       "the result document does not list @TPX7021-footprint.extracted.json"},
      {"symbol file gone", [](ResultDoc&) {}, [](const ChipContext& c) { fs::remove(c.symbol_json_path()); },
       symbol + " cannot be read: No such file or directory (os error 2)"},
      {"torn symbol file", [](ResultDoc&) {},
       [](const ChipContext& c) { ASSERT_TRUE(write_file(c.symbol_json_path(), "{\"pins\": [")); },
       symbol + " does not parse: "},
      {"drawing emptied", [](ResultDoc&) {},
       [](const ChipContext& c) { ASSERT_TRUE(write_file(c.output_file("-footprint.pinloom.svg"), "")); },
       "@TPX7021-footprint.pinloom.svg is missing or empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();  // a fresh directory for each case
    SetUp();
    if (c.edit_doc) {
      ResultDoc doc = m_doc;
      c.edit_doc(doc);
      ASSERT_TRUE(write_result(m_ctx, doc));
    }
    if (c.edit_files) c.edit_files(m_ctx);
    auto finished = read_finished_extraction(m_ctx);
    std::string want = c.want;
    if (auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, m_root.string() + "/");
    if (want.empty()) {
      EXPECT_TRUE(finished) << finished.error().message;
    } else {
      ASSERT_FALSE(finished);
      EXPECT_EQ(finished.error().message.substr(0, want.size()), want);
    }
  }
  TearDown();
  SetUp();
  ASSERT_TRUE(write_file(result_path(m_ctx), "{\"status\": "));
  auto torn = read_finished_extraction(m_ctx);
  ASSERT_FALSE(torn);
  EXPECT_EQ(torn.error().message.rfind("the result document cannot be read: ", 0), 0u) << torn.error().message;
}

}  // namespace
}  // namespace pinloom
