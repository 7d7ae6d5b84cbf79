/*
 * Opens shared libraries by name and binds functions from them, using the C library as one known
 * to exist on the platform. Failures must name the library by its label, the second argument of
 * `open`.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pinloom {
namespace {

TEST(SharedLibrary, BindsEntryPointsOfAnOpenedLibrary) {
  auto libc = SharedLibrary::open("libc.so.6", "libc", SymbolScope::local);
  ASSERT_TRUE(libc) << libc.error().message;
  decltype(&std::strlen) length = nullptr;
  ASSERT_TRUE(libc->bind("strlen", length));
  EXPECT_EQ(length("pinloom"), 7u);
}

TEST(SharedLibrary, MissingEntryPointIsNamedByLibrary) {
  auto libc = SharedLibrary::open("libc.so.6", "libc", SymbolScope::global);
  ASSERT_TRUE(libc) << libc.error().message;
  // Starts null, so the check below shows that a failed bind leaves no callable pointer.
  void (*missing)() = nullptr;
  EXPECT_FALSE(libc->bind("pinloom_no_such_function", missing));
  EXPECT_EQ(missing, nullptr);
  Result<void> failed = libc->lacks_entry_point();
  EXPECT_EQ(failed.error().message, "loading libc: libc.so.6 lacks an entry point");
}

TEST(SharedLibrary, MissingLibraryGivesTheLoadersReason) {
  auto missing = SharedLibrary::open("libpinloom-absent.so.9", "libabsent", SymbolScope::local);
  ASSERT_FALSE(missing);
  const std::string& message = missing.error().message;
  // The prefix is ours; the remainder is the loader's text, so only the file name is looked for in
  // it.
  EXPECT_EQ(message.rfind("loading libabsent: ", 0), 0u) << message;
  EXPECT_NE(message.find("libpinloom-absent.so.9"), std::string::npos) << message;
}

}  // namespace
}  // namespace pinloom
