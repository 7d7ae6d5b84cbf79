#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace pinloom {

// Load and start OpenSSL without the clean-up it otherwise runs at exit:
// freeing all its tables just before the process ends costs more than a
// lookup's own requests. Call before anything else in the process uses
// OpenSSL (libcurl included); the digest functions below call it themselves.
void start_crypto_without_exit_cleanup();

// The SHA-256 digest of `data` as 64 lowercase hexadecimal digits; fails only
// when OpenSSL cannot be loaded.
Result<std::string> sha256_hex(std::string_view data);

// The SHA-256 digest of the file at `path`, as `sha256_hex` writes it. The
// file is hashed as it is read, never held whole; errors are those of
// `read_file`, or of loading OpenSSL.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace pinloom
