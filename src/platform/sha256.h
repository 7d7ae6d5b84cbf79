#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace pinloom {

// The SHA-256 digest of `data` as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view data);

// The SHA-256 digest of the file at `path`, as `sha256_hex` writes it. The
// file is hashed as it is read, never held whole; errors are those of
// `read_file`.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace pinloom
