/*
 * Encrypts and decrypts with AES-256-GCM through OpenSSL's EVP interface. GcmSealer encrypts a
 * stream piece by piece and hands each ciphertext piece to a sink, then hands over the tag, so the
 * output is the ciphertext followed by the tag. aes256_gcm_seal_to does the same for one buffer.
 * aes256_gcm_open expects that layout: it splits off the trailing tag, decrypts, and returns the
 * plaintext only when the tag matches. A sealer is used as any number of add calls followed by
 * finish.
 */
#include "backup/aes_gcm.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

namespace awf::backup {
namespace {

// Frees the context whenever a CipherCtx goes out of scope, which covers every failure path in
// start and open.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// GCM's limit: 2^39 - 256 bits of plaintext under one nonce.
constexpr std::uint64_t kMaxGcmPlaintextBytes = (std::uint64_t{1} << 36) - 32;
// EVP takes int lengths, so long inputs go through in pieces.
constexpr std::size_t kChunkBytes = std::size_t{1} << 30;

// EVP works on unsigned char buffers; these casts let char-based strings and views be passed to
// it.
auto* as_bytes(char* p) { return reinterpret_cast<unsigned char*>(p); }
auto* as_bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// Runs the cipher over `in` into `out` (same length; GCM is a stream mode).
bool update_all(EVP_CIPHER_CTX* ctx, bool encrypt, std::string_view in, char* out) {
  std::size_t done = 0;
  while (done < in.size()) {
    // Each call covers at most kChunkBytes (1 GiB), so the length always fits EVP's int.
    const std::size_t n = std::min(kChunkBytes, in.size() - done);
    int written = 0;
    const int ok =
        encrypt
            ? EVP_EncryptUpdate(ctx, as_bytes(out + done), &written, as_bytes(in.data() + done), static_cast<int>(n))
            : EVP_DecryptUpdate(ctx, as_bytes(out + done), &written, as_bytes(in.data() + done), static_cast<int>(n));
    // A written count that differs from the input length counts as failure, because the output
    // position advances by n.
    if (ok != 1 || static_cast<std::size_t>(written) != n) return false;
    done += n;
  }
  return true;
}

CipherCtx start(bool encrypt, std::span<const std::uint8_t, kGcmKeyBytes> key,
                std::span<const std::uint8_t, kGcmNonceBytes> nonce) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  // Both init functions share one signature, so a single pointer serves both encrypting and
  // decrypting.
  const auto init = encrypt ? &EVP_EncryptInit_ex : &EVP_DecryptInit_ex;
  // The first init picks only the cipher; the nonce length must be set before the second init
  // supplies the key and nonce.
  if (init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) return nullptr;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonceBytes), nullptr) != 1) {
    return nullptr;
  }
  if (init(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1) return nullptr;
  return ctx;
}

}  // namespace

void GcmSealer::CtxFree::operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }

// A failed start leaves ctx_ null, after which add and finish return false.
GcmSealer::GcmSealer(std::span<const std::uint8_t, kGcmKeyBytes> key,
                     std::span<const std::uint8_t, kGcmNonceBytes> nonce)
    : ctx_(start(true, key, nonce).release()) {}

bool GcmSealer::add(std::string_view plaintext, const SealedSink& sink) {
  // Written as size > limit - total_ so the test cannot overflow, and total_ never exceeds the
  // limit: with 10 bytes left, an 11-byte add fails and total_ stays unchanged.
  if (!ctx_ || plaintext.size() > kMaxGcmPlaintextBytes - total_) return false;
  total_ += plaintext.size();
  // The reused piece buffer grows once to kSealPieceBytes. Each piece is handed over before the
  // next overwrites it, so a sink must copy whatever it keeps.
  if (piece_.size() < kSealPieceBytes) piece_.resize(kSealPieceBytes);
  for (std::size_t done = 0; done < plaintext.size();) {
    const std::size_t n = std::min(kSealPieceBytes, plaintext.size() - done);
    if (!update_all(ctx_.get(), true, plaintext.substr(done, n), piece_.data())) return false;
    sink(std::string_view(piece_).substr(0, n));
    done += n;
  }
  return true;
}

bool GcmSealer::finish(const SealedSink& sink) {
  if (!ctx_) return false;
  std::array<char, kGcmTagBytes> tag{};
  int tail = 0;
  // GCM emits no bytes at finalisation, so a nonzero tail is treated as failure.
  if (EVP_EncryptFinal_ex(ctx_.get(), as_bytes(tag.data()), &tail) != 1 || tail != 0) return false;
  if (EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes), tag.data()) != 1) {
    return false;
  }
  // The tag follows all ciphertext pieces, which is the layout aes256_gcm_open splits.
  sink(std::string_view(tag.data(), tag.size()));
  return true;
}

bool aes256_gcm_seal_to(std::span<const std::uint8_t, kGcmKeyBytes> key,
                        std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::string_view plaintext,
                        const SealedSink& sink) {
  GcmSealer sealer(key, nonce);
  // finish runs only when add succeeded.
  return sealer.add(plaintext, sink) && sealer.finish(sink);
}

std::optional<std::string> aes256_gcm_open(std::span<const std::uint8_t, kGcmKeyBytes> key,
                                           std::span<const std::uint8_t, kGcmNonceBytes> nonce,
                                           std::string_view sealed) {
  // Input shorter than a tag is refused; input of exactly one tag opens to an empty plaintext.
  if (sealed.size() < kGcmTagBytes) return std::nullopt;
  const std::string_view ciphertext = sealed.substr(0, sealed.size() - kGcmTagBytes);
  // The tag is copied into a mutable string because the set-tag control takes a non-const pointer.
  std::string tag(sealed.substr(ciphertext.size()));
  CipherCtx ctx = start(false, key, nonce);
  if (!ctx) return std::nullopt;
  std::string plaintext(ciphertext.size(), '\0');
  bool ok = update_all(ctx.get(), false, ciphertext, plaintext.data()) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes), tag.data()) == 1;
  int tail = 0;
  // The end-of-buffer pointer is only a position: GCM writes nothing there, and tail must be 0.
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), as_bytes(plaintext.data() + plaintext.size()), &tail) == 1 && tail == 0;
  if (!ok) {
    // On a tag mismatch the decrypted bytes are wiped before the buffer is freed, so
    // unauthenticated plaintext is not left in memory.
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return std::nullopt;
  }
  return plaintext;
}

}  // namespace awf::backup
