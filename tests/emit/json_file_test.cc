#include "emit/documents.h"

#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "emit/emit_test_records.h"

namespace pinloom {
namespace {

using emit_test::read_text;
using nlohmann::json;

TEST(WriteJsonFile, WritesSortedIndentedJsonWithOneTrailingNewline) {
  json value = json::parse(R"({"b": [], "a": {"z": 3.0, "_": 1, "Z": "µm"}, "c": {}, "n": 0.063})");
  value["nan"] = std::numeric_limits<double>::quiet_NaN();
  ScopedTempDir dir("emit");
  const auto path = dir.path() / "x.json";
  ASSERT_TRUE(write_json_file(path, value).has_value());
  EXPECT_EQ(read_text(path),
            "{\n"
            "  \"a\": {\n"
            "    \"Z\": \"µm\",\n"
            "    \"_\": 1,\n"
            "    \"z\": 3.0\n"
            "  },\n"
            "  \"b\": [],\n"
            "  \"c\": {},\n"
            "  \"n\": 0.063,\n"
            "  \"nan\": null\n"
            "}\n");
}

TEST(WriteJsonFile, TruncatesALongerExistingFile) {
  ScopedTempDir dir("emit");
  const auto path = dir.path() / "x.json";
  std::ofstream(path) << std::string(4096, 'x');
  ASSERT_TRUE(write_json_file(path, json::object({{"k", 1}})).has_value());
  ASSERT_TRUE(write_json_file(path, json::object({{"k", 1}})).has_value());
  EXPECT_EQ(read_text(path), "{\n  \"k\": 1\n}\n");
}

TEST(WriteJsonFile, FailureNamesThePathOverTheSystemError) {
  ScopedTempDir dir("emit");
  const auto path = dir.path() / "missing" / "x.json";
  auto written = write_json_file(path, json::object());
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, "writing " + path.string());
  ASSERT_NE(written.error().cause, nullptr);
  EXPECT_NE(written.error().cause->message.find("No such file or directory"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace pinloom
