#pragma once

#include <filesystem>

#include "platform/error.h"

namespace pinloom {

struct ChipContext;

// `out_dir` joined with ".pinloom-cache".
std::filesystem::path cache_dir(const ChipContext& ctx);

// Create the cache directory and every missing parent ("creating cache dir").
Result<void> ensure_cache_dir(const ChipContext& ctx);

// Write the PDF's hexadecimal SHA-256 to "pdf-sha256.txt" (no newline).
Result<void> write_pdf_digest(const ChipContext& ctx);

// True when the symbol, footprint and provenance files all exist.
bool extraction_is_cached(const ChipContext& ctx);

}  // namespace pinloom
