#include "fpsvg/svg_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace pinloom {
namespace {

TEST(FormatFixed, CorrectlyRoundedWithoutExponent) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int digits;
    const char* want;
  } cases[] = {
      {0.0, 1, "0.0"},
      {-0.0, 1, "-0.0"},
      {-0.04, 1, "-0.0"},     // rounds to zero, keeps its sign
      {0.25, 1, "0.2"},       // an exact tie goes to even
      {0.75, 1, "0.8"},
      {0.35, 1, "0.3"},       // 0.35 is stored a little below the tie
      {2.675, 2, "2.67"},
      {411.2, 1, "411.2"},
      {-3.81, 2, "-3.81"},
      {1e21, 1, "1000000000000000000000.0"},
      {std::nan(""), 1, "0.0"},
      {inf, 1, "0.0"},
      {-inf, 2, "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(format_fixed(c.value, c.digits), c.want);
  }
  // The largest double still fits: 309 integer digits and no exponent.
  std::string max = format_fixed(std::numeric_limits<double>::max(), 2);
  EXPECT_EQ(max.size(), 309u + 3u);
  EXPECT_EQ(max.substr(0, 5), "17976");
  EXPECT_EQ(max.substr(max.size() - 3), ".00");
}

TEST(ToI32Saturating, TruncatesAndClamps) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::int32_t want;
  } cases[] = {
      {411.2, 411},
      {-1.9, -1},
      {2147483647.9, 2147483647},
      {2147483648.0, 2147483647},
      {1e300, 2147483647},
      {inf, 2147483647},
      {-2147483648.9, -2147483647 - 1},
      {-1e300, -2147483647 - 1},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(to_i32_saturating(c.value), c.want);
  }
}

TEST(XmlText, EscapesMarkupAndRepairsWhatXmlCannotCarry) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"R&D <1> \"x\" 'y'", "R&amp;D &lt;1&gt; \"x\" 'y'"},
      {"VQFN\xE2\x80\x94" "32 \xC3\x97", "VQFN\xE2\x80\x94" "32 \xC3\x97"},  // UTF-8 passes unchanged
      {"a\tb\nc", "a\tb\nc"},
      {"QFN\x01" "32", "QFN\xEF\xBF\xBD" "32"},       // control character
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},     // invalid UTF-8
      {"x\xEF\xBF\xBEy\xEF\xBF\xBF", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},  // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(xml_text(c.in), c.want);
  }
  EXPECT_EQ(xml_text(std::string("a\0b", 3)), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace pinloom
