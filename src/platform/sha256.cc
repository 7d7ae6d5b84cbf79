#include "platform/sha256.h"

#include "platform/fs.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace pinloom {

static std::string hex_text(const unsigned char* digest, unsigned int length) {
  static const char k_hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(k_hex[digest[i] >> 4]);
    out.push_back(k_hex[digest[i] & 0x0f]);
  }
  return out;
}

void start_crypto_without_exit_cleanup() {
  // Only the first initialisation decides; later ones, whatever their
  // options, keep this choice.
  (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);  // a failure only leaves the clean-up in
}

std::string sha256_hex(std::string_view data) {
  start_crypto_without_exit_cleanup();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  return hex_text(digest, length);
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  start_crypto_without_exit_cleanup();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail("starting SHA-256");
  bool updated = true;
  auto read = read_file_pieces(path, [&](std::string_view piece) {
    updated = updated && EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) == 1;
  });
  if (!read) return fail(read.error());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!updated || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return fail("computing SHA-256");
  return hex_text(digest, length);
}

}  // namespace pinloom
