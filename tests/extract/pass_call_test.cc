#include "extract/pass_call.h"

#include <gtest/gtest.h>

namespace pinloom {
namespace {

TEST(FillTemplate, ReplacesEachMarkOnceAndCopiesEverythingElse) {
  const struct {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {"no marks at all", "no marks at all"},
      {"", ""},
      {"⟦A⟧", "alpha"},
      {"⟦A⟧⟦B⟧", "alphabeta"},                          // adjacent marks
      {"x ⟦B⟧ y ⟦A⟧ z ⟦B⟧", "x beta y alpha z beta"},  // repeated, in any order
      {"⟦C⟧ stays", "⟦C⟧ stays"},                       // not a known mark
      {"— → ⟦ ⟦A", "— → ⟦ ⟦A"},                         // bytes shared with a mark's start
      {"⟦A⟧⟦", "alpha⟦"},
      {"⟦E⟧", "⟦A⟧"},  // inserted text is not filled again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpl);
    EXPECT_EQ(fill_template(c.tmpl, {{"⟦A⟧", "alpha"}, {"⟦B⟧", "beta"}, {"⟦E⟧", "⟦A⟧"}}), c.want);
  }
}

}  // namespace
}  // namespace pinloom
