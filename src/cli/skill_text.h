#pragma once

#include <string_view>

namespace pinloom {

// The skill document (assets/SKILL.md), compiled in byte for byte.
extern const std::string_view k_skill_text;

}  // namespace pinloom
