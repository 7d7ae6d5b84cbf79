#include "platform/text.h"

#include "platform/fs.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace pinloom {

TEST(Utf8Lossy, ReplacesEachInvalidSequence) {
  const struct { std::string in, want; } cases[] = {
      {"plain", "plain"},
      {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                          // truncated three-byte sequence: one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // overlong lead bytes are never valid
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x86\x92", "\xE2\x86\x92"},                      // the arrow stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(utf8_lossy(c.in), c.want);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.want);
  }
}

TEST(CaseMapping, UsesFullUnicodeMapping) {
  EXPECT_EQ(to_upper("straße qfn-32 5x5 0.5mm ×"), "STRASSE QFN-32 5X5 0.5MM ×");
  EXPECT_EQ(to_lower("DataSheet ÄÖÜ"), "datasheet äöü");
  EXPECT_EQ(to_upper(""), "");
  EXPECT_EQ(to_upper("a\xff"), "A\xEF\xBF\xBD");
}

TEST(CaseMapping, MapsOnlyTheLettersOfAsciiText) {
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  std::string upper = ascii, lower = ascii;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  EXPECT_EQ(to_upper(ascii), upper);
  EXPECT_EQ(to_lower(ascii), lower);
  // One non-ASCII character anywhere sends the whole text through full mapping.
  EXPECT_EQ(to_upper("vqfn-32 ß"), "VQFN-32 SS");
  EXPECT_EQ(to_lower("SOIC-8 Ä"), "soic-8 ä");
}

TEST(Trim, DropsAsciiWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim("  12 \r\n"), "12");
  EXPECT_EQ(trim("\t"), "");
}

TEST(PathToUtf8, RejectsInvalidBytes) {
  EXPECT_EQ(*path_to_utf8("/tmp/ok"), "/tmp/ok");
  auto bad = path_to_utf8(std::string("/tmp/\xff"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

TEST(ParseU32, AcceptsPlusAndDigitsOnly) {
  EXPECT_EQ(parse_u32("12"), 12u);
  EXPECT_EQ(parse_u32("+7"), 7u);
  EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
  EXPECT_FALSE(parse_u32("4294967296"));
  EXPECT_FALSE(parse_u32("-1"));
  EXPECT_FALSE(parse_u32(""));
  EXPECT_FALSE(parse_u32("+"));
  EXPECT_FALSE(parse_u32("1 "));
  EXPECT_EQ(parse_u64("18446744073709551615"), 18446744073709551615ull);
  EXPECT_FALSE(parse_u64("18446744073709551616"));
}

TEST(ElapsedText, MinutesAndSeconds) {
  EXPECT_EQ(elapsed_text(0), "0:00");
  EXPECT_EQ(elapsed_text(7), "0:07");
  EXPECT_EQ(elapsed_text(754), "12:34");
}

TEST(Sha256Hex, MatchesKnownDigests) {
  EXPECT_EQ(*sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(*sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256FileHex, HashesWholeFilesAcrossReadPieces) {
  ScopedTempDir scratch("sha");
  const auto& dir = scratch.path();
  // Sizes around the reader's piece size, so a lost or repeated piece shows.
  std::string big;
  for (std::size_t i = 0; big.size() < 600 * 1024 + 7; ++i) big += static_cast<char>(i * 131 % 251);
  const std::string cases[] = {"", "abc", big.substr(0, 256 * 1024), big.substr(0, 256 * 1024 + 1), big};
  for (const auto& content : cases) {
    SCOPED_TRACE(content.size());
    ASSERT_TRUE(write_file(dir / "f.pdf", content));
    auto digest = sha256_file_hex(dir / "f.pdf");
    ASSERT_TRUE(digest);
    EXPECT_EQ(*digest, *sha256_hex(content));
  }

  auto missing = sha256_file_hex(dir / "nope.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  auto directory = sha256_file_hex(dir);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "Is a directory (os error 21)");
}

TEST(FileHelpers, WriteReadCopyAndErrors) {
  ScopedTempDir scratch("file-helpers");
  const auto& dir = scratch.path();
  ASSERT_TRUE(create_dirs(dir / "a" / "b"));
  EXPECT_TRUE(create_dirs(dir / "a" / "b"));  // existing is fine
  ASSERT_TRUE(write_file(dir / "f.txt", "hello"));
  EXPECT_EQ(*read_file(dir / "f.txt"), "hello");
  ASSERT_TRUE(write_file(dir / "f.txt", "hi"));  // truncates
  EXPECT_EQ(*read_file(dir / "f.txt"), "hi");
  ASSERT_TRUE(pinloom::copy_file(dir / "f.txt", dir / "g.txt"));
  EXPECT_EQ(*read_file(dir / "g.txt"), "hi");
  auto missing = read_file(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  EXPECT_FALSE(create_dirs(dir / "f.txt" / "sub"));  // a file is in the way
  EXPECT_FALSE(read_file(dir));                      // a directory is not a file
  EXPECT_TRUE(path_exists(dir / "g.txt"));
  EXPECT_FALSE(path_exists(dir / "nope"));
  auto canon = canonicalize(dir / "a" / ".." / "f.txt");
  ASSERT_TRUE(canon);
  EXPECT_EQ(canon->filename(), "f.txt");
  EXPECT_FALSE(canonicalize(dir / "nope"));
  std::filesystem::remove_all(dir);
}

}  // namespace pinloom
