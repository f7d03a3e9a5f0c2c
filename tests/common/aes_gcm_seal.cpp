/*
 * Collects the piecewise sealer's output into one string, reserving room for ciphertext and tag;
 * any refusal from aes256_gcm_seal_to yields no string.
 */
#include "common/aes_gcm_seal.hpp"

namespace awf::backup {

std::optional<std::string> aes256_gcm_seal(std::span<const std::uint8_t, kGcmKeyBytes> key,
                                           std::span<const std::uint8_t, kGcmNonceBytes> nonce,
                                           std::string_view plaintext) {
  std::string sealed;
  sealed.reserve(plaintext.size() + kGcmTagBytes);
  if (!aes256_gcm_seal_to(key, nonce, plaintext, [&](std::string_view piece) { sealed.append(piece); })) {
    return std::nullopt;
  }
  return sealed;
}

}  // namespace awf::backup
