#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace pinloom {

namespace fs = std::filesystem;

ScopedTempDir::ScopedTempDir(std::string_view purpose) {
  std::error_code error;
  std::string pattern = (fs::temp_directory_path(error) / ("pinloom-" + std::string(purpose) + "-XXXXXX")).string();
  if (error || ::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a temporary directory " << pattern;
    return;
  }
  m_path = pattern;
}

ScopedTempDir::ScopedTempDir(ScopedTempDir&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

ScopedTempDir::~ScopedTempDir() {
  if (m_path.empty()) return;
  std::error_code error;
  fs::remove_all(m_path, error);
  if (!error) return;
  // A test left a directory without write or search permission: give every
  // directory back to its owner, each before it is entered, and try again.
  fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
  std::error_code walk;
  for (fs::recursive_directory_iterator it(m_path, walk), end; !walk && it != end; it.increment(walk)) {
    std::error_code ignored;  // whatever stays stuck, remove_all reports below
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  error.clear();
  fs::remove_all(m_path, error);
  if (error) ADD_FAILURE() << "cannot remove " << m_path << ": " << error.message();
}

}  // namespace pinloom
