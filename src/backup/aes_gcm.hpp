#pragma once
// AES-256-GCM with a 96-bit nonce, no associated data and the 128-bit tag appended to the
// ciphertext.
#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace awf::backup {

inline constexpr std::size_t kGcmKeyBytes = 32;
inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;

// The ciphertext and then the tag handed to `sink` in pieces of at most kSealPieceBytes, the tag
// as the last piece, so that a large plaintext is never copied whole; false when the cipher
// refuses (a plaintext beyond GCM's length limit, or the library failing).
inline constexpr std::size_t kSealPieceBytes = std::size_t{3} << 14;  // a multiple of three
using SealedSink = std::function<void(std::string_view)>;

// The same over a plaintext that comes in pieces of any size: each piece's ciphertext leaves as
// soon as it is made, so no piece and no ciphertext is held beyond the call that gives it.
class GcmSealer {
 public:
  GcmSealer(std::span<const std::uint8_t, kGcmKeyBytes> key, std::span<const std::uint8_t, kGcmNonceBytes> nonce);
  // False when the cipher could not start; add and finish then refuse.
  bool ready() const { return ctx_ != nullptr; }
  // The ciphertext of the next plaintext piece to `sink`, in pieces of at most kSealPieceBytes;
  // false when the cipher refuses.
  bool add(std::string_view plaintext, const SealedSink& sink);
  // The tag, as the last piece.
  bool finish(const SealedSink& sink);

 private:
  struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const;
  };
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx_;
  std::string piece_;
  std::uint64_t total_ = 0;
};

bool aes256_gcm_seal_to(std::span<const std::uint8_t, kGcmKeyBytes> key,
                        std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::string_view plaintext,
                        const SealedSink& sink);

// The plaintext of `sealed` (ciphertext then tag); absent when it is shorter than the tag or
// does not authenticate under this key and nonce. Nothing of an unauthenticated plaintext leaves.
std::optional<std::string> aes256_gcm_open(std::span<const std::uint8_t, kGcmKeyBytes> key,
                                           std::span<const std::uint8_t, kGcmNonceBytes> nonce,
                                           std::string_view sealed);

}  // namespace awf::backup
