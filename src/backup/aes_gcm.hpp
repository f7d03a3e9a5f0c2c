#pragma once
// AES-256-GCM with a 96-bit nonce, no associated data and the 128-bit tag appended to the
// ciphertext.
#include <cstddef>
#include <cstdint>
#include <functional>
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
bool aes256_gcm_seal_to(std::span<const std::uint8_t, kGcmKeyBytes> key,
                        std::span<const std::uint8_t, kGcmNonceBytes> nonce, std::string_view plaintext,
                        const SealedSink& sink);

// The plaintext of `sealed` (ciphertext then tag); absent when it is shorter than the tag or
// does not authenticate under this key and nonce. Nothing of an unauthenticated plaintext leaves.
std::optional<std::string> aes256_gcm_open(std::span<const std::uint8_t, kGcmKeyBytes> key,
                                           std::span<const std::uint8_t, kGcmNonceBytes> nonce,
                                           std::string_view sealed);

}  // namespace awf::backup
