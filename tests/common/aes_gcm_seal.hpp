#pragma once
// AES-256-GCM sealing of a whole plaintext into one string, for checks of the cipher and of
// envelopes built by hand; the program seals in pieces (aes256_gcm_seal_to).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "backup/aes_gcm.hpp"

namespace awf::backup {

// Ciphertext followed by the tag; absent when the cipher refuses.
std::optional<std::string> aes256_gcm_seal(std::span<const std::uint8_t, kGcmKeyBytes> key,
                                           std::span<const std::uint8_t, kGcmNonceBytes> nonce,
                                           std::string_view plaintext);

}  // namespace awf::backup
