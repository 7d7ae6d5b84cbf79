/*
 * Pins down how PDF names are scored and how a chip directory becomes a list of at most five
 * candidates, lowest score first. Two table tests cover scoring a name and comparing two paths.
 * The fixture tests then fill a temporary directory and rank it, leaving out the PDF the context
 * already uses. Names with equal scores keep the order of the directory listing, so expectations
 * about them either sort the names or read the listing themselves.
 */
#include "extract/rank_candidates.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/chip_context.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

// Lower scores rank earlier. A keyword row counts once however many of its words match, and
// different rows add up: product-brief-datasheet.pdf gets 100 for the brief and -200 for the
// datasheet, so -100.
TEST(CandidateNameScore, KeywordRowsApplyOnceEach) {
  const struct {
    const char* name;
    int want;
  } cases[] = {
      {"tps7a02-datasheet.pdf", -200},
      {"tps7a02-data-sheet-datasheet.pdf", -200},          // one row, two keywords
      {"tps7a02-datasheet-datasheet.pdf", -200},           // one keyword, twice
      {"ice40-hardware-checklist.pdf", -250},               // rows 2 and 3
      {"ice40-datasheet-pinout.pdf", -350},
      {"esp32-wroom-datasheet.pdf", -230},
      {"esp32-wroom-module-datasheet.pdf", -270},
      {"ice40-original.pdf", -50},
      {"product-brief.pdf", 100},
      {"product-brief-datasheet.pdf", -100},
      {"ti-applies-terms-of-use.pdf", 100},
      {"plan-b.pdf", 50},                                   // "an-" inside a word
      {"scan-chain.pdf", 50},
      {"xtrmx.pdf", 50},                                    // "trm" inside a word
      {"errata-user-guide.pdf", 50},
      {"an-errata-datasheet.pdf", -150},
      {"TPS7A02-DataSheet.pdf", -200},                      // case folded before matching
      {"HWCHEC\u212ALIST.pdf", -150},                       // KELVIN SIGN lower-cases to "k"
      {"\xff-datasheet.pdf", 0},                            // not UTF-8: never scored
      {"notes.pdf", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(candidate_name_score(c.name), c.want);
  }
}

TEST(SamePath, ComparesComponentsWithoutTouchingTheDisk) {
  const struct {
    const char* a;
    const char* b;
    bool want;
  } cases[] = {
      {"/chips/x/x.pdf", "/chips/x/x.pdf", true},
      {"/chips//x/x.pdf", "/chips/x/x.pdf", true},
      {"/chips/x/./x.pdf", "/chips/x/x.pdf", true},
      {"/chips/x/x.pdf/", "/chips/x/x.pdf", true},
      {"/./chips/x/x.pdf", "/chips/x/x.pdf", true},
      {"chips/x/x.pdf", "/chips/x/x.pdf", false},           // not made absolute
      {"./x.pdf", "x.pdf", false},                          // a leading "." counts
      {"/chips/x/../x/x.pdf", "/chips/x/x.pdf", false},     // ".." is a real component
      {"/chips/x/X.pdf", "/chips/x/x.pdf", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_path(c.a, c.b), c.want);
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(same_path(c.b, c.a), c.want);
  }
}

class RankCandidatePdfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The PDF in use lies in the directory being ranked, so a listing of it contains one file that
    // must be left out.
    m_ctx.chip_dir = m_dir.path();
    m_ctx.pdf = m_ctx.chip_dir / "part.pdf";
    touch("part.pdf");
  }
  void touch(const std::string& name) { std::ofstream(m_ctx.chip_dir / name) << "%PDF-1.4\n"; }

  // The file names of the ranking, in order.
  std::vector<std::string> ranked_names() {
    std::vector<std::string> names;
    for (const fs::path& p : rank_candidate_pdfs(m_ctx)) {
      // Checked here so that each test using this helper also verifies that results lie directly
      // in the chip directory.
      EXPECT_EQ(p.parent_path(), m_ctx.chip_dir);
      names.push_back(p.filename().string());
    }
    return names;
  }

  ScopedTempDir m_dir{"rank"};
  ChipContext m_ctx;
};

TEST_F(RankCandidatePdfs, OnlyThePdfInUseGivesNothing) {
  EXPECT_TRUE(ranked_names().empty());
}

// std::filesystem sees no extension in .pdf, because a leading dot starts the name, but it splits
// ..pdf into the stem "." and the extension .pdf. That is why only the second counts.
TEST_F(RankCandidatePdfs, OnlyLowerCasePdfExtensionsAreCandidates) {
  for (const char* name : {"UPPER-DATASHEET.PDF", ".pdf", "notes.txt", "a.pdf.bak", "pdf", "a.Pdf",
                           "x-pdf", "..pdf", "plain.pdf"}) {
    touch(name);
  }
  fs::create_directory(m_ctx.chip_dir / "folder-datasheet.pdf");  // kind is not examined
  auto names = ranked_names();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "folder-datasheet.pdf");
  std::sort(names.begin() + 1, names.end());  // equal scores keep the listing's order
  EXPECT_EQ(names[1], "..pdf");
  EXPECT_EQ(names[2], "plain.pdf");
}

TEST_F(RankCandidatePdfs, PdfInUseIsRecognisedUnderAnotherSpelling) {
  touch("other.pdf");
  const fs::path spellings[] = {m_ctx.chip_dir.string() + "//part.pdf",
                                m_ctx.chip_dir.string() + "/./part.pdf"};
  for (const fs::path& spelling : spellings) {
    SCOPED_TRACE(spelling.string());
    m_ctx.pdf = spelling;
    EXPECT_EQ(ranked_names(), std::vector<std::string>{"other.pdf"});
  }
}

// The link resolves to the PDF in use, yet it is kept: paths are compared by their components, and
// the link has a different name.
TEST_F(RankCandidatePdfs, SymlinkToThePdfInUseIsStillACandidate) {
  fs::create_symlink(m_ctx.pdf, m_ctx.chip_dir / "link-datasheet.pdf");
  EXPECT_EQ(ranked_names(), std::vector<std::string>{"link-datasheet.pdf"});
}

TEST_F(RankCandidatePdfs, BestFiveByScoreWithListingOrderAmongEquals) {
  for (const char* name : {"a-errata.pdf", "b-brief.pdf", "c-pinout.pdf", "d-datasheet.pdf",
                           "e-hardware-checklist.pdf", "f-x.pdf", "g-y.pdf", "h-z.pdf"}) {
    touch(name);
  }
  const auto names = ranked_names();
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "e-hardware-checklist.pdf");
  EXPECT_EQ(names[1], "d-datasheet.pdf");
  EXPECT_EQ(names[2], "c-pinout.pdf");
  // Three names score 0 and two fit: the first two the listing returned.
  std::vector<std::string> zero_scored;
  // The standard does not specify the listing order, so the test reads the directory itself and
  // relies on two listings of an unchanged directory agreeing.
  for (const auto& entry : fs::directory_iterator(m_ctx.chip_dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "f-x.pdf" || name == "g-y.pdf" || name == "h-z.pdf") zero_scored.push_back(name);
  }
  ASSERT_EQ(zero_scored.size(), 3u);
  EXPECT_EQ(names[3], zero_scored[0]);
  EXPECT_EQ(names[4], zero_scored[1]);
}

// Without valid UTF-8 the datasheet keyword earns nothing, so the name gets 0 instead of -200. It
// still comes first because the errata name scores 50.
TEST_F(RankCandidatePdfs, NonUtf8NameIsACandidateScoringZero) {
  touch("\xff-datasheet.pdf");
  touch("x-errata.pdf");
  EXPECT_EQ(ranked_names(), (std::vector<std::string>{"\xff-datasheet.pdf", "x-errata.pdf"}));
}

TEST_F(RankCandidatePdfs, UnlistableDirectoryGivesNothing) {
  touch("other.pdf");
  // Changing a copy leaves m_ctx pointing at the real directory, whose path and PDF the two cases
  // below are built from.
  ChipContext ctx = m_ctx;
  ctx.chip_dir = m_ctx.chip_dir / "missing";
  EXPECT_TRUE(rank_candidate_pdfs(ctx).empty());
  ctx.chip_dir = m_ctx.pdf;  // a file, not a directory
  EXPECT_TRUE(rank_candidate_pdfs(ctx).empty());
}

TEST_F(RankCandidatePdfs, ThousandsOfFilesStayQuick) {
  // Numbers divisible by 3 become .txt files, which leaves 2000 scan PDFs. Each scores 50, since
  // "scan-" contains "an-", so the datasheet added last at -200 must still come first.
  for (int i = 0; i < 3000; ++i) touch("scan-" + std::to_string(i) + (i % 3 ? ".pdf" : ".txt"));
  touch("zz-datasheet.pdf");
  const auto start = std::chrono::steady_clock::now();
  const auto names = ranked_names();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "zz-datasheet.pdf");
  EXPECT_LT(elapsed, std::chrono::seconds(10)) << "generous, for a loaded machine";
}

}  // namespace
}  // namespace pinloom
