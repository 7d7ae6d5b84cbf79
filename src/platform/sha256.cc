#include "platform/sha256.h"

#include "platform/fs.h"
#include "platform/shared_library.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <memory>

namespace pinloom {

namespace {

// The OpenSSL entry points the digests use. libcrypto is opened on first use
// instead of at program start: mapping and relocating it takes longer than
// everything else `--version`, `normalize` or `svg` do, and only `extract`
// (and libcurl, which brings it along anyway) needs it.
struct CryptoApi {
  decltype(&OPENSSL_init_crypto) init_crypto;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_Digest) digest;
  decltype(&EVP_MD_CTX_new) ctx_new;
  decltype(&EVP_MD_CTX_free) ctx_free;
  decltype(&EVP_DigestInit_ex) init;
  decltype(&EVP_DigestUpdate) update;
  decltype(&EVP_DigestFinal_ex) finish;
};

}  // namespace

// The soname of the libcrypto these headers describe, e.g. "libcrypto.so.3".
#define PINLOOM_CRYPTO_TEXT(version) #version
#define PINLOOM_CRYPTO_SONAME(version) "libcrypto.so." PINLOOM_CRYPTO_TEXT(version)
static constexpr const char* k_libcrypto_soname = PINLOOM_CRYPTO_SONAME(OPENSSL_SHLIB_VERSION);

static Result<CryptoApi> open_libcrypto() {
  // In the global scope, as a linked library would be, so that libcurl's own
  // TLS and SSH libraries, opened after it, find its symbols early.
  auto library = SharedLibrary::open(k_libcrypto_soname, "libcrypto", SymbolScope::global);
  if (!library) return fail(library.error());
  CryptoApi api{};
  const bool complete = library->bind("OPENSSL_init_crypto", api.init_crypto) &&
                        library->bind("EVP_sha256", api.sha256) &&
                        library->bind("EVP_Digest", api.digest) &&
                        library->bind("EVP_MD_CTX_new", api.ctx_new) &&
                        library->bind("EVP_MD_CTX_free", api.ctx_free) &&
                        library->bind("EVP_DigestInit_ex", api.init) &&
                        library->bind("EVP_DigestUpdate", api.update) &&
                        library->bind("EVP_DigestFinal_ex", api.finish);
  if (!complete) return library->lacks_entry_point();
  // Only the first initialisation decides; later ones (libcurl's among them),
  // whatever their options, keep this choice.
  (void)api.init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);  // a failure only leaves the clean-up in
  return api;
}

// Opened and started once; a failure is kept and reported by every call.
static const Result<CryptoApi>& crypto_api() {
  static const Result<CryptoApi> api = open_libcrypto();
  return api;
}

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
  (void)crypto_api();  // whoever needs OpenSSL next reports a failure to load it
}

Result<std::string> sha256_hex(std::string_view data) {
  const Result<CryptoApi>& api = crypto_api();
  if (!api) return fail(api.error());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (api->digest(data.data(), data.size(), digest, &length, api->sha256(), nullptr) != 1)
    return fail("computing SHA-256");
  return hex_text(digest, length);
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  const Result<CryptoApi>& api = crypto_api();
  if (!api) return fail(api.error());
  std::unique_ptr<EVP_MD_CTX, decltype(api->ctx_free)> ctx(api->ctx_new(), api->ctx_free);
  if (!ctx || api->init(ctx.get(), api->sha256(), nullptr) != 1) return fail("starting SHA-256");
  bool updated = true;
  auto read = read_file_pieces(path, [&](std::string_view piece) {
    updated = updated && api->update(ctx.get(), piece.data(), piece.size()) == 1;
  });
  if (!read) return fail(read.error());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!updated || api->finish(ctx.get(), digest, &length) != 1) return fail("computing SHA-256");
  return hex_text(digest, length);
}

}  // namespace pinloom
