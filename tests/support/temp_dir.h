#pragma once

// A fresh directory of the test's own, removed with everything in it when the
// object goes away.
//
//   ScopedTempDir dir("cache");          // $TMPDIR/pinloom-cache-Ab12Cd
//   write_file(dir / "info.json", "{}");
//
// The name is unique, so tests in parallel processes never share one. What a
// test made read-only (a directory without write permission) is removed too.

#include <filesystem>
#include <string_view>

namespace pinloom {

class ScopedTempDir {
 public:
  // Create $TMPDIR/pinloom-`purpose`-XXXXXX; a failure fails the current test.
  explicit ScopedTempDir(std::string_view purpose = "test");
  ~ScopedTempDir();
  ScopedTempDir(ScopedTempDir&& other) noexcept;
  ScopedTempDir& operator=(ScopedTempDir&&) = delete;
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::filesystem::path& rest) const { return m_path / rest; }

 private:
  std::filesystem::path m_path;
};

}  // namespace pinloom
