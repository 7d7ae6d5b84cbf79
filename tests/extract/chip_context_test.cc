/*
 * Checks how a chip directory becomes the context that the extraction passes work from, and the
 * small text helpers behind it. Values have a fixed preference: an explicit option beats
 * info.json, which beats what the folder name gives. The fixture's tests fill a temporary chip
 * directory, build a context from it and compare the fields, or the message and cause left by the
 * step that failed. The table tests at the end call the helpers directly: page count parsing, file
 * name replacement, source classification and time formatting.
 */
#include "extract/chip_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/sha256.h"
#include "support/mini_pdf.h"
#include "support/temp_dir.h"

namespace pinloom {
namespace {

namespace fs = std::filesystem;

class ChipDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context reports canonical paths, and the temporary directory may lie behind a symlink,
    // so the root is resolved first; otherwise the path comparisons below could fail.
    m_root = *canonicalize(m_dir.path());
    m_chip = m_root / "ADS1115IDGSR";
    fs::create_directory(m_chip);
  }
  // ASSERT_TRUE returns from this helper only, so a failed write marks the test as failed but does
  // not stop its body.
  void write(const fs::path& path, std::string_view text) { ASSERT_TRUE(write_file(path, text)); }
  void write_info(std::string_view text) { write(m_chip / "info.json", text); }
  void write_pdf(int pages = 1) { write(m_chip / "ADS1115IDGSR.pdf", make_pdf(pages)); }

  // Passes a fixed start time so that started_at can be compared as text: 1709168461 gives
  // 2024-02-29T01:01:01Z.
  Result<ChipContext> build(const ChipContextOptions& options = {}) {
    return build_chip_context(m_chip, options, 1709168461);
  }

  ScopedTempDir m_dir{"ctx"};
  fs::path m_root;
  fs::path m_chip;
};

TEST_F(ChipDirTest, BareDirectoryUsesFolderNameAndHasNoMetadata) {
  write_pdf(12);
  auto ctx = build();
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->mpn, "ADS1115IDGSR");
  EXPECT_EQ(ctx->chip_dir, m_chip);
  EXPECT_EQ(ctx->out_dir, m_chip);
  EXPECT_EQ(ctx->pdf, m_chip / "ADS1115IDGSR.pdf");
  // The digest covers the file's bytes, so make_pdf must give the same bytes each time it is
  // called with the same page count.
  EXPECT_EQ(ctx->pdf_sha256, *sha256_hex(make_pdf(12)));
  EXPECT_EQ(ctx->pages, 12u);
  EXPECT_EQ(ctx->started_at, "2024-02-29T01:01:01Z");
  EXPECT_FALSE(ctx->manufacturer);
  EXPECT_FALSE(ctx->package);
  EXPECT_FALSE(ctx->source_tier);
  EXPECT_FALSE(ctx->datasheet_url);
  EXPECT_EQ(ctx->symbol_json_path(), m_chip / "ADS1115IDGSR-symbol.extracted.json");
  EXPECT_EQ(ctx->footprint_json_path(), m_chip / "ADS1115IDGSR-footprint.extracted.json");
  EXPECT_EQ(ctx->provenance_json_path(), m_chip / "ADS1115IDGSR-extraction.provenance.json");
  EXPECT_EQ(ctx->authoritative_svg_path(), m_chip / "ADS1115IDGSR-footprint.authoritative.svg");
}

// A key repeated inside a document entry is the fetcher's business: only
// the top-level members are read, so only their repeats are errors.
TEST_F(ChipDirTest, InfoJsonFillsMetadataAndIgnoresUnknownMembers) {
  write_pdf();
  write_info(R"({
    "mpn": "ADS1115IDGSR-X", "manufacturer": "Texas Instruments", "package": "VSSOP-10",
    "description": "16-bit ADC", "family": "ADC", "datasheet_url": "https://example.test/a.pdf",
    "datasheet_source": "https://www.TI.com/lit/gpn/ads1115", "fetched_at": "2024-01-02",
    "other_documents": [{"kind": "app note", "pages": 4, "pages": 5}], "rank": 3
  })");
  auto ctx = build();
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->mpn, "ADS1115IDGSR-X");
  EXPECT_EQ(ctx->manufacturer, "Texas Instruments");
  EXPECT_EQ(ctx->package, "VSSOP-10");
  EXPECT_EQ(ctx->description, "16-bit ADC");
  EXPECT_EQ(ctx->family, "ADC");
  EXPECT_EQ(ctx->datasheet_url, "https://example.test/a.pdf");
  EXPECT_EQ(ctx->datasheet_source, "https://www.TI.com/lit/gpn/ads1115");
  EXPECT_EQ(ctx->fetched_at, "2024-01-02");
  EXPECT_EQ(ctx->source_tier, "mfr");
  // The default datasheet is still named after the folder.
  EXPECT_EQ(ctx->pdf, m_chip / "ADS1115IDGSR.pdf");
  // Output files follow the part number, not the folder, so the two names differ here.
  EXPECT_EQ(ctx->symbol_json_path(), m_chip / "ADS1115IDGSR-X-symbol.extracted.json");
}

TEST_F(ChipDirTest, OptionsOverrideInfoJson) {
  // Any bytes are enough for a digest. The failed page count must leave pages empty and not fail
  // the build.
  write(m_root / "other.pdf", "not really a pdf");
  // This datasheet_source alone would give the tier mouser, so the unknown expected below shows
  // that the option wins over the derived value. No option is set for the package, which must
  // still come from here.
  write_info(R"({"mpn": "FROM-INFO", "manufacturer": "Info Corp", "datasheet_url": "u1",
                 "datasheet_source": "mouser", "package": "SOIC-8"})");
  ChipContextOptions options;
  options.pdf = m_root / "other.pdf";
  options.mpn = "FROM-OPTION";
  options.manufacturer = "Option Corp";
  options.datasheet_url = "u2";
  options.source_tier = "unknown";
  options.out_dir = m_root / "not-yet" / "out";
  auto ctx = build(options);
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->mpn, "FROM-OPTION");
  EXPECT_EQ(ctx->pdf, m_root / "other.pdf");
  EXPECT_EQ(ctx->manufacturer, "Option Corp");
  EXPECT_EQ(ctx->datasheet_url, "u2");
  EXPECT_EQ(ctx->source_tier, "unknown");
  EXPECT_EQ(ctx->package, "SOIC-8");
  EXPECT_EQ(ctx->out_dir, m_root / "not-yet" / "out");
  EXPECT_FALSE(fs::exists(m_root / "not-yet")) << "building the context must not write";
  EXPECT_FALSE(ctx->pages) << "a non-PDF has no page count";
}

TEST_F(ChipDirTest, MpnOptionKeepsDefaultPdfName) {
  write_pdf();
  ChipContextOptions options;
  options.mpn = "SOMETHING-ELSE";
  auto ctx = build(options);
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->pdf, m_chip / "ADS1115IDGSR.pdf");
}

// A null member behaves like a missing one: the part number falls back to the folder name, and a
// null source gives no tier.
TEST_F(ChipDirTest, NullMembersCountAsAbsent) {
  write_pdf();
  write_info(R"({"mpn": null, "manufacturer": null, "datasheet_source": null})");
  auto ctx = build();
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->mpn, "ADS1115IDGSR");
  EXPECT_FALSE(ctx->manufacturer);
  EXPECT_FALSE(ctx->source_tier);
}

TEST_F(ChipDirTest, InvalidInfoJsonFailsWithParsingContext) {
  write_pdf();
  // The rows cover a wrong member type, a wrong top-level type, a repeated key, text after the
  // document, a truncated document and an empty file. They all have to fail in the parsing step
  // with a cause attached.
  const struct {
    const char* text;
    const char* cause;  // nullptr: any cause
  } cases[] = {
      {R"({"mpn": 42})", nullptr},
      {R"({"package": ["QFN"]})", nullptr},
      {R"(["mpn"])", nullptr},
      {R"({"mpn": "A", "mpn": "B"})", "duplicate field `mpn`"},
      {R"({"mpn": "A"} x)", nullptr},
      {R"({"mpn": )", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_info(c.text);
    auto ctx = build();
    ASSERT_FALSE(ctx);
    EXPECT_EQ(ctx.error().message, "parsing info.json");
    ASSERT_TRUE(ctx.error().cause);
    if (c.cause) {
      EXPECT_EQ(ctx.error().cause->message, c.cause);
    }
  }
}

TEST_F(ChipDirTest, UnreadableInfoJsonFailsWithReadingContext) {
  write_pdf();
  // A directory in the file's place makes reading fail for root as well.
  fs::create_directory(m_chip / "info.json");
  auto ctx = build();
  ASSERT_FALSE(ctx);
  EXPECT_EQ(ctx.error().message, "reading info.json");
  EXPECT_TRUE(ctx.error().cause);

  fs::remove(m_chip / "info.json");
  // The byte 0xff cannot occur in UTF-8. The expected message shows that the reading step rejects
  // it, before the JSON is parsed.
  write_info("{\"mpn\": \"\xff\"}");
  ctx = build();
  ASSERT_FALSE(ctx);
  EXPECT_EQ(ctx.error().message, "reading info.json");
}

TEST_F(ChipDirTest, MissingChipDirNamesTheArgumentAsWritten) {
  auto ctx = build_chip_context("no/such/../dir", {}, 0);
  ASSERT_FALSE(ctx);
  // The argument is repeated unchanged, with its .. part, and the system's reason is kept in the
  // cause.
  EXPECT_EQ(ctx.error().message, "chip dir not found: no/such/../dir");
  ASSERT_TRUE(ctx.error().cause);
  EXPECT_NE(ctx.error().cause->message.find("os error"), std::string::npos);
}

TEST_F(ChipDirTest, FileSystemRootHasNoBasename) {
  // The root exists but has no last component to serve as part number and PDF name. No other error
  // lies beneath this one, hence no cause.
  auto ctx = build_chip_context("/", {}, 0);
  ASSERT_FALSE(ctx);
  EXPECT_EQ(ctx.error().message, "chip dir has no basename");
  EXPECT_FALSE(ctx.error().cause);
}

// The default path is shown in full, while an override is shown as the caller gave it, still
// relative.
TEST_F(ChipDirTest, MissingPdfPointsAtOverride) {
  auto ctx = build();
  ASSERT_FALSE(ctx);
  EXPECT_EQ(ctx.error().message, "datasheet PDF not found at " + (m_chip / "ADS1115IDGSR.pdf").string() +
                                     " \u2014 pass --pdf to override");

  ChipContextOptions options;
  options.pdf = "relative/missing.pdf";
  ctx = build(options);
  ASSERT_FALSE(ctx);
  EXPECT_EQ(ctx.error().message,
            "datasheet PDF not found at relative/missing.pdf \u2014 pass --pdf to override");
}

TEST_F(ChipDirTest, UnreadablePdfFailsWithReadingContext) {
  // The path exists, so this has to end as a reading error and not as the not-found error of the
  // test above.
  fs::create_directory(m_chip / "ADS1115IDGSR.pdf");
  auto ctx = build();
  ASSERT_FALSE(ctx);
  EXPECT_EQ(ctx.error().message, "reading " + (m_chip / "ADS1115IDGSR.pdf").string());
  EXPECT_TRUE(ctx.error().cause);
}

TEST_F(ChipDirTest, EmptyPdfStillGetsDigestButNoPageCount) {
  write(m_chip / "ADS1115IDGSR.pdf", "");
  auto ctx = build();
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->pdf_sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_FALSE(ctx->pages);
}

TEST_F(ChipDirTest, PdfinfoCountsPagesOfRealPdfs) {
  // Two counts rule out a fixed result, and 12 must not be read as 1.
  for (int pages : {1, 12}) {
    SCOPED_TRACE(pages);
    write_pdf(pages);
    auto ctx = build();
    ASSERT_TRUE(ctx) << ctx.error().message;
    EXPECT_EQ(ctx->pages, static_cast<std::uint32_t>(pages));
  }
}

// Restores the working directory when the test ends.
struct ScopedCwd {
  // m_old is initialised before the body runs, so it holds the directory that was in force before
  // the change.
  explicit ScopedCwd(const fs::path& to) : m_old(fs::current_path()) { fs::current_path(to); }
  // The working directory belongs to the whole process, so later tests would inherit the change. A
  // destructor also runs when an ASSERT leaves the test early.
  ~ScopedCwd() { fs::current_path(m_old); }
  fs::path m_old;
};

TEST_F(ChipDirTest, RelativeAndSymlinkedChipDirsBecomeCanonical) {
  write_pdf();
  fs::create_directory_symlink(m_chip, m_root / "link");
  ScopedCwd cwd(m_root);
  // These are a plain name, a symlink with a trailing slash, and a path that goes through the
  // symlink and back up. The link's target lies directly in m_root, so link/.. is m_root again.
  // The part number must come from the resolved path, or the second row would yield link.
  for (const char* arg : {"ADS1115IDGSR", "./link/", "link/../ADS1115IDGSR/."}) {
    SCOPED_TRACE(arg);
    auto ctx = build_chip_context(arg, {}, 0);
    ASSERT_TRUE(ctx) << ctx.error().message;
    EXPECT_EQ(ctx->chip_dir, m_chip);
    EXPECT_EQ(ctx->out_dir, m_chip);
    EXPECT_EQ(ctx->mpn, "ADS1115IDGSR");
    EXPECT_EQ(ctx->pdf, m_chip / "ADS1115IDGSR.pdf");
  }
}

TEST_F(ChipDirTest, RelativePdfOptionIsRelativeToWorkingDirectory) {
  // A name starting with "-" must still reach pdfinfo as a file, not an option.
  write(m_root / "-twelve.pdf", make_pdf(12));
  ScopedCwd cwd(m_root);
  ChipContextOptions options;
  options.pdf = "-twelve.pdf";
  auto ctx = build(options);
  ASSERT_TRUE(ctx) << ctx.error().message;
  // The path is kept as given and not made absolute, so it only holds while the working directory
  // stays the same.
  EXPECT_EQ(ctx->pdf, fs::path("-twelve.pdf"));
  EXPECT_EQ(ctx->pages, 12u);
}

TEST_F(ChipDirTest, SlashInPartNumberStaysInOutputDirectory) {
  write_pdf();
  write_info(R"({"mpn": "LM2596S-5.0/NOPB"})");
  auto ctx = build();
  ASSERT_TRUE(ctx) << ctx.error().message;
  EXPECT_EQ(ctx->mpn, "LM2596S-5.0/NOPB");
  // Only the file name is altered; mpn keeps its slash. Left in place, the slash would turn
  // LM2596S-5.0 into a subdirectory.
  EXPECT_EQ(ctx->symbol_json_path(), m_chip / "LM2596S-5.0_NOPB-symbol.extracted.json");
  EXPECT_EQ(ctx->provenance_json_path().parent_path(), m_chip);
}

TEST(FileNameSafe, ReplacesSlashAndNulOnly) {
  // The explicit length 3 keeps the bytes from the NUL on, where a plain literal would end at A.
  // Dots pass through: ../../etc/passwd becomes .._.._etc_passwd, a single name with no separator
  // left.
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"LM2596S-5.0/NOPB", "LM2596S-5.0_NOPB"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {std::string("A\0B", 3), "A_B"},
      {"/", "_"},
      {"ÄÖ 1:2\\x", "ÄÖ 1:2\\x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(file_name_safe(c.in), c.want);
    ChipContext ctx;
    ctx.out_dir = "/out";
    ctx.mpn = c.in;
    EXPECT_EQ(ctx.output_file("-x.json"), fs::path("/out") / (c.want + "-x.json"));
    // The file sits directly in the output directory even for the part number /, which gives
    // _-x.json.
    EXPECT_EQ(ctx.output_file("-x.json").parent_path(), fs::path("/out"));
  }
}

TEST(ParsePdfinfoPages, TakesFirstPagesLine) {
  // Only a line that begins exactly with Pages: counts, and the first such line decides, so twelve
  // gives no count although 12 follows. Blanks around the number, a carriage return and a plus
  // sign are accepted. 4294967295 is the largest 32-bit value; one more gives no count instead of
  // wrapping round.
  const struct {
    const char* out;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"Title: x\nPages:          12\nEncrypted: no\n", 12},
      {"Pages: 3\r\nPages: 4\n", 3},
      {"Pages:\t+7  ", 7},
      {"Pages: twelve\nPages: 12\n", std::nullopt},
      {"Pages: 4294967295\n", 4294967295u},
      {"Pages: 4294967296\n", std::nullopt},
      {"Pages: -1\n", std::nullopt},
      {"Pages: 1 2\n", std::nullopt},
      {"Page count: 12\n  Pages: 12\n", std::nullopt},
      {"pages: 12\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(parse_pdfinfo_pages(c.out), c.want);
  }
}

TEST(ClassifySourceTier, FirstMatchingRuleWins) {
  const struct {
    const char* source;
    std::optional<std::string> want;
  } cases[] = {
      {"https://www.ti.com/lit/ds/symlink/ads1115.pdf", "mfr"},
      {"https://www.st.com/resource/en/datasheet/stm32f103c8.pdf", "mfr"},
      {"HTTPS://WWW.NXP.COM/docs/x.pdf", "mfr"},
      {"https://documentation.espressif.com/esp32.pdf", "mfr"},
      {"https://datasheets.raspberrypi.com/rp2040.pdf", "mfr"},
      {"https://www.diodes.com/a.pdf", "mfr"},
      {"https://www.renesas.com/a.pdf", "mfr"},
      {"https://www.infineon.com/a.pdf", "mfr"},
      {"https://fscdn.rohm.com/a.pdf", "mfr"},
      {"https://www.onsemi.com/a.pdf", "mfr"},
      {"https://ww1.microchip.com/a.pdf", "mfr"},
      {"https://www.analog.com/a.pdf", "mfr"},
      {"https://www.vishay.com/a.pdf", "mfr"},
      {"https://www.skyworksinc.com/a.pdf", "mfr"},
      {"https://www.silabs.com/a.pdf", "mfr"},
      {"https://www.mouser.com/datasheet/2/405/www.ti.com/ads1115.pdf", "mfr"},
      {"MANUFACTURER_DIRECT", "mfr"},
      {"https://www.snapeda.com/parts/x", "snapmagic"},
      {"snapmagic", "snapmagic"},
      {"https://www.mouser.de/datasheet/2/x.pdf", "mouser"},
      {"https://www.digikey.de/x.pdf", "digikey"},
      {"https://www.arrow.de/x.pdf", "arrow"},
      {"componentsearchengine", "cse"},
      {"https://app.ultralibrarian.de/x", "cse"},
      {"https://wmsc.lcsc.de/x.pdf", "lcsc"},
      {"mouser and digikey", "mouser"},
      {"https://example.org/x.pdf", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(classify_source_tier(c.source), c.want);
  }
}

TEST(FormatUtcTimestamp, ProlepticGregorianUtc) {
  // A negative time is held at the epoch, so -1 prints the same as 0. The year 2000 has a 29
  // February and 2100 has none, which is why 4107542400 must print as 1 March. After 9999 the year
  // simply takes a fifth digit.
  const struct {
    long long seconds;
    const char* want;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1709168461, "2024-02-29T01:01:01Z"},
      {4107542400, "2100-03-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(format_utc_timestamp(c.seconds), c.want);
  }
}

}  // namespace
}  // namespace pinloom
