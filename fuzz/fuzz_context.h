#pragma once

// Fixed records the fuzz targets hand to code that needs more than the
// fuzzed value: a chip context and a symbol pass of a ten-pin part.

#include "extract/chip_context.h"
#include "extract/symbol_pass.h"

namespace pinloom {

inline ChipContext fuzz_context() {
  ChipContext ctx;
  ctx.mpn = "ADS1115IDGSR";
  ctx.pdf = "/chips/ADS1115IDGSR/ADS1115IDGSR.pdf";
  ctx.pdf_sha256 = std::string(64, 'a');
  ctx.started_at = "2025-01-01T00:00:00Z";
  ctx.chip_dir = "/chips/ADS1115IDGSR";
  ctx.out_dir = ctx.chip_dir;
  ctx.manufacturer = "Texas Instruments";
  ctx.package = "VSSOP-10";
  ctx.pages = 3;
  return ctx;
}

inline SymbolPass fuzz_symbol() {
  SymbolPass symbol;
  symbol.symbolName = "ADS1115";
  symbol.package = "VSSOP-10";
  const char* names[] = {"ADDR", "ALERT", "GND", "AIN0", "AIN1", "AIN2", "AIN3", "VDD", "SDA", "SCL"};
  for (int i = 0; i < 10; ++i) {
    Pin pin;
    pin.number = std::to_string(i + 1);
    pin.name = names[i];
    pin.type = "input";
    pin.source_page = 3;
    symbol.pins.push_back(pin);
  }
  symbol.groups.push_back(Group{"ADC", "analog inputs"});
  return symbol;
}

}  // namespace pinloom
