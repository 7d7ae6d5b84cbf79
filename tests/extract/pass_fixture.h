#pragma once

// A chip directory with its cache directory in a fresh temporary directory,
// the chip context that points at it, and a scripted `claude` on PATH: what
// the runner and pass tests share.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "extract/cache.h"
#include "extract/chip_context.h"
#include "platform/fs.h"
#include "support/fake_claude_fixture.h"
#include "support/temp_dir.h"

namespace pinloom {

class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ctx.mpn = "ADS1115IDGSR";
    m_ctx.manufacturer = "Texas Instruments";
    m_ctx.package = "VSSOP-10";
    m_ctx.description = "16-bit ADC with I2C";
    m_ctx.chip_dir = m_root / "ADS1115IDGSR";
    m_ctx.out_dir = m_ctx.chip_dir;
    m_ctx.pdf = m_ctx.chip_dir / "ADS1115IDGSR.pdf";
    ASSERT_TRUE(create_dirs(cache_dir(m_ctx)));
  }

  // The text of the cache file `name`, or "<missing>".
  std::string cached(const std::string& name) const {
    auto text = read_file(cache_dir(m_ctx) / name);
    return text ? *text : "<missing>";
  }

  ScopedTempDir m_dir{"pass"};
  std::filesystem::path m_root = m_dir.path();
  ChipContext m_ctx;
  FakeClaude m_claude;
};

}  // namespace pinloom
