#include "platform/error.h"

#include <gtest/gtest.h>

namespace pinloom {
namespace {

// Test builds keep their asserts: reading the wrong side of a Result stops
// the program there instead of running on with garbage.
TEST(ResultDeathTest, WrongSideIsCaughtByAssert) {
#ifdef NDEBUG
  GTEST_SKIP() << "asserts compiled out; test trees are configured with -DPINLOOM_ASSERTS=ON";
#else
  Result<int> failed = fail("no value");
  EXPECT_DEATH((void)failed.value(), "value\\(\\) on a failed Result");
  Result<void> done;
  EXPECT_DEATH((void)done.error(), "error\\(\\) on a successful Result");
#endif
}

}  // namespace
}  // namespace pinloom
