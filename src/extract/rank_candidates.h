#pragma once

#include <filesystem>
#include <vector>

namespace pinloom {

struct ChipContext;

// Up to five other PDFs of the chip directory worth a second attempt, best
// first, ranked by keywords in their file names. Never fails, prints nothing.
std::vector<std::filesystem::path> rank_candidate_pdfs(const ChipContext& ctx);

}  // namespace pinloom
