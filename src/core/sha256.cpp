/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and renders bytes as lower-case hex. A
 * Sha256 is set up in its constructor, fed with update, and finished once with hex_digest.
 * sha256_hex does all three steps for one buffer.
 */
#include "core/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace awf::core {
namespace {

// EVP only fails on allocation failure, which the program treats like any bad_alloc.
void require(int ok) {
  if (ok != 1) throw std::runtime_error("SHA-256 digest failed");
}

}  // namespace

// Deleter for the context held in ctx_, so the context is freed when the Sha256 goes away.
void Sha256::Free::operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) throw std::runtime_error("SHA-256 digest failed");
  require(EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr));
}

void Sha256::update(std::string_view bytes) { require(EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size())); }

std::string Sha256::hex_digest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int len = 0;
  // len gives the actual digest length, 32 for SHA-256, so only those bytes of the larger buffer
  // are converted.
  require(EVP_DigestFinal_ex(ctx_.get(), digest.data(), &len));
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest.data()), len));
}

// Each byte becomes two characters, high nibble first: 0xA5 gives "a5".
std::string to_hex(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += hex[b >> 4];
    out += hex[b & 0x0F];
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex_digest();
}

}  // namespace awf::core
