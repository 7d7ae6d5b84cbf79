// Finding and searching a local KiCad library, including the folders a user
// (or an accident) can leave there: missing, looping, enormous, oddly named.

#include "normalize/baseline_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/fs.h"
#include "platform/json_io.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

class LocalLibrary : public ::testing::Test {
 protected:
  void add(const std::string& library, const std::string& name) {
    fs::create_directories(m_root / (library + ".pretty"));
    ASSERT_TRUE(write_file(m_root / (library + ".pretty") / (name + ".kicad_mod"), "(footprint \"" + name + "\")\n"));
  }

  // Look `package` up in this library; service requests are answered 404
  // and recorded.
  BaselineLookup lookup(const std::string& package, PadCheckFn check = {}) {
    LookupSources sources;
    sources.base_url = "http://base";
    sources.probe = [this](const std::string& url) {
      m_requests.push_back(url);
      return std::string("404");
    };
    sources.library = find_kicad_library(m_root.c_str());
    sources.pad_check = std::move(check);
    return lookup_footprint(package, std::nullopt, PackageFacts{}, sources);
  }

  ScopedTempDir m_scratch{"kicad-lib"};
  fs::path m_root = m_scratch.path();
  std::vector<std::string> m_requests;
};

TEST_F(LocalLibrary, FoundAsKicadUsersExpect) {
  const fs::path file = m_root / "not-a-folder";
  ASSERT_TRUE(write_file(file, ""));
  const std::string standard = m_root.string();

  EXPECT_EQ(find_kicad_library(m_root.c_str(), "/nowhere").root, m_root);
  // An empty variable counts as unset: the standard location.
  EXPECT_EQ(find_kicad_library("", standard).root, m_root);
  EXPECT_EQ(find_kicad_library(nullptr, standard).root, m_root);

  const struct {
    const char* env;
    std::string standard;
    std::string unusable;
  } broken[] = {
      // A variable naming a missing folder does not fall through to the standard one.
      {"/nowhere/footprints", standard, "KICAD6_FOOTPRINT_DIR=/nowhere/footprints: No such file or directory (os error 2)"},
      {file.c_str(), standard, "KICAD6_FOOTPRINT_DIR=" + file.string() + ": Not a directory (os error 20)"},
      {nullptr, "/nowhere/footprints", "no KiCad footprint library at /nowhere/footprints and KICAD6_FOOTPRINT_DIR is not set"},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.unusable);
    KicadLibrary library = find_kicad_library(b.env, b.standard);
    EXPECT_FALSE(library.root);
    EXPECT_EQ(library.unusable, b.unusable);
  }
}

TEST_F(LocalLibrary, UnusableFoldersFallBackToTheServiceAndSaySo) {
  add("Package_SO", "SOIC-8_3.9x4.9mm_P1.27mm");
  // Package_TO_SOT_SMD.pretty loops onto itself; Package_DIP.pretty is a file.
  fs::create_symlink(m_root / "Package_TO_SOT_SMD.pretty", m_root / "Package_TO_SOT_SMD.pretty");
  ASSERT_TRUE(write_file(m_root / "Package_DIP.pretty", ""));
  const struct {
    const char* package;
    std::string fallback;
    std::string request;
  } cases[] = {
      {"SOT-23", (m_root / "Package_TO_SOT_SMD.pretty").string() + ": Too many levels of symbolic links (os error 40)",
       "http://base/fp/export/svg/Package_TO_SOT_SMD/SOT-23"},
      {"DIP-8", (m_root / "Package_DIP.pretty").string() + ": Not a directory (os error 20)",
       "http://base/fp/export/svg/Package_DIP/DIP-8_W7.62mm"},
      {"QFN-32 5x5", (m_root / "Package_CSP.pretty").string() + ": No such file or directory (os error 2)",
       "http://base/fp/export/svg/Package_DFN_QFN/QFN-32_5x5mm_P0.5mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    m_requests.clear();
    BaselineLookup found = lookup(c.package);
    EXPECT_EQ(found.search.searched, "padvault");
    EXPECT_EQ(found.search.fallback, c.fallback);
    ASSERT_FALSE(m_requests.empty());
    EXPECT_EQ(m_requests[0], c.request);
    for (const auto& a : found.attempts) EXPECT_EQ(a.status.rfind("local:", 0), std::string::npos) << a.status;
  }
  // The folder that can be read still answers.
  m_requests.clear();
  EXPECT_EQ(lookup("SOIC-8").search.searched, "kicad-library");
  EXPECT_TRUE(m_requests.empty());
}

TEST_F(LocalLibrary, EnormousFolderIsNotSearched) {
  const fs::path folder = m_root / "Package_SO.pretty";
  fs::create_directories(folder);
  // Dangling symbolic links: names without files, cheap to make.
  for (int i = 0; i <= 20000; ++i) fs::create_symlink("nowhere", folder / ("F" + std::to_string(i) + ".kicad_mod"));

  const auto start = std::chrono::steady_clock::now();
  BaselineLookup found = lookup("SOIC-8");
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(found.search.searched, "padvault");
  EXPECT_EQ(found.search.fallback, folder.string() + ": more than 20000 entries");
  EXPECT_EQ(m_requests, std::vector<std::string>{"http://base/fp/export/svg/Package_SO/SOIC-8_3.9x4.9mm_P1.27mm"});
  EXPECT_LT(elapsed, std::chrono::seconds(20)) << "generous, for a loaded machine";
}

TEST_F(LocalLibrary, OddNamesAreNeverCandidates) {
  add("Package_SO", "SOIC-8_3.9x4.9mm_P1.27mm");
  add("Package_SO", "SOIC-8_3.9x4.9mm_P1.27mm copy");
  add("Package_SO", "SOIC-8-1EP_3.9x4.9mm_P1.27mm_EP2.29x3mm#?");
  add("Package_SO", std::string("SOIC-8-1EP_3.9x4.9mm_P1.27mm_EP2.4x3mm\xff\xfe"));
  add("Package_SO", "");  // ".kicad_mod" alone
  fs::create_directories(m_root / "Package_SO.pretty" / "SOIC-8-1EP_3.9x4.9mm_P1.27mm_EP2.41x3.3mm.kicad_mod.d");
  fs::create_symlink("loop.kicad_mod", m_root / "Package_SO.pretty" / "loop.kicad_mod");

  BaselineLookup plain = lookup("SOIC-8");
  ASSERT_TRUE(plain.matched);
  EXPECT_EQ(plain.matched->footprint, "SOIC-8_3.9x4.9mm_P1.27mm");
  EXPECT_EQ(plain.matched->found_in, "kicad-library");
  EXPECT_EQ(plain.matched->file, m_root / "Package_SO.pretty" / "SOIC-8_3.9x4.9mm_P1.27mm.kicad_mod");

  // Only oddly named footprints have an exposed pad: no match, and the JSON
  // of the search is valid UTF-8.
  BaselineLookup pad = lookup("SO-8EP");
  EXPECT_FALSE(pad.matched);
  EXPECT_TRUE(m_requests.empty());
  auto json = parse_json(to_pretty_json(lookup_to_json(pad)));
  ASSERT_TRUE(json) << json.error().message;
}

TEST_F(LocalLibrary, LandPatternDisagreementKeepsTheMatchOutAndEndsTheSearch) {
  add("Package_SO", "SOIC-8_3.9x4.9mm_P1.27mm");
  add("Package_SO", "SO-8_3.9x4.9mm_P1.27mm");
  std::vector<fs::path> checked;
  BaselineLookup found = lookup("SOIC-8", [&checked](const fs::path& file) -> std::optional<std::string> {
    checked.push_back(file);
    return "pitch: KiCad 1.27 mm, pinloom 1.25 mm";
  });
  EXPECT_FALSE(found.matched);
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0], m_root / "Package_SO.pretty" / "SOIC-8_3.9x4.9mm_P1.27mm.kicad_mod");
  ASSERT_EQ(found.attempts.size(), 1u);
  EXPECT_EQ(found.attempts[0].status, "rejected:land pattern: pitch: KiCad 1.27 mm, pinloom 1.25 mm");
  ASSERT_EQ(found.land_pattern_mismatches.size(), 1u);
  EXPECT_EQ(found.land_pattern_mismatches[0].footprint, "SOIC-8_3.9x4.9mm_P1.27mm");

  BaselineLookup agreed = lookup("SOIC-8", [](const fs::path&) { return std::optional<std::string>(); });
  ASSERT_TRUE(agreed.matched);
  EXPECT_EQ(agreed.attempts.back().status, "local:found");
  EXPECT_TRUE(agreed.land_pattern_mismatches.empty());
}

}  // namespace
}  // namespace pinloom
