#include "support/json_file.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/json_io.h"

namespace pinloom {

nlohmann::json read_json_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  EXPECT_TRUE(text) << path;
  if (!text) return nullptr;
  auto value = parse_json(*text);
  EXPECT_TRUE(value) << path;
  return value ? *value : nlohmann::json();
}

}  // namespace pinloom
