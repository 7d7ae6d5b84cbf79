/*
 * Checks two text builders byte for byte: the pin list rendered as JSON, and the whole instruction
 * text that carries it. The prompt is compared with a stored file, so a change of wording needs
 * the same change there. The optional fields and the pin list are then emptied to check the
 * fallback text.
 */
#include "extract/footprint_pass.h"

#include <gtest/gtest.h>

#include "extract/chip_context.h"
#include "extract/symbol_pass.h"
#include "platform/fs.h"

namespace pinloom {
namespace {

Pin pin(std::string number, std::string name) {
  Pin p;
  p.number = std::move(number);
  p.name = std::move(name);
  return p;
}

TEST(PinMapText, NameBeforeNumberInPinOrder) {
  // An empty list stays on one line, while a filled one is indented by two spaces per level.
  EXPECT_EQ(pin_map_text({}), "[]");
  EXPECT_EQ(pin_map_text({pin("A4", "SDA/MOSI"), pin("1", "VDD")}),
            "[\n  {\n    \"name\": \"SDA/MOSI\",\n    \"number\": \"A4\"\n  },\n"
            "  {\n    \"name\": \"VDD\",\n    \"number\": \"1\"\n  }\n]");
}

TEST(FootprintPrompt, MatchesTheInstructionTextByteForByte) {
  ChipContext ctx;
  ctx.mpn = "ADS1115IDGSR";
  ctx.manufacturer = "Texas Instruments";
  ctx.package = "VSSOP-10";
  ctx.pdf = "/chips/ADS1115IDGSR/ADS1115IDGSR.pdf";
  auto want =
      read_file(std::filesystem::path(PINLOOM_TEST_SOURCE_DIR) / "tests/extract/testdata/footprint_prompt.txt");
  ASSERT_TRUE(want);
  EXPECT_EQ(footprint_prompt(ctx, {pin("1", "ADDR"), pin("2", "ALERT/RDY")}), *want);

  ctx.manufacturer.reset();
  ctx.package.reset();
  std::string bare = footprint_prompt(ctx, {});
  EXPECT_NE(bare.find("- Manufacturer: (unknown)\n- Package hint (from upstream partmule): (no hint)\n"),
            std::string::npos);
  EXPECT_NE(bare.find("DO NOT re-derive these):\n[]\n\nTHIS CALL"), std::string::npos);
}

}  // namespace
}  // namespace pinloom
