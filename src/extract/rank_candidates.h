#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace pinloom {

struct ChipContext;

// Up to five other PDFs of the chip directory worth a second attempt, best
// first, ranked by keywords in their file names. Never fails, prints nothing.
std::vector<std::filesystem::path> rank_candidate_pdfs(const ChipContext& ctx);

// The keyword score of `file_name` (a last path component as raw bytes);
// lower is better. A name that is not valid UTF-8 scores 0.
int candidate_name_score(std::string_view file_name);

// True when `a` and `b` are byte-identical or have the same components
// (repeated separators and interior "." do not count). Symbolic links are not
// resolved and relative paths are not made absolute.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pinloom
