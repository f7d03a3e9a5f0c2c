/*
 * Hashes and verifies the admin PIN with libargon2. Hashing draws a random salt and encodes the
 * result as a PHC string. Verifying reads the variant from the string's prefix and lets the
 * library redo the hash with the parameters that string carries.
 */
#include "access/pin_hash.hpp"

#include <argon2.h>

#include <array>
#include <cstdint>

#include "core/random.hpp"
#include "core/text.hpp"

namespace awf::access {
namespace {

// Two passes over 19456 KiB (19 MiB) in one lane; these values are written into every PHC string,
// so changing them affects only new hashes.
constexpr std::uint32_t kTimeCost = 2;
constexpr std::uint32_t kMemoryKiB = 19456;
constexpr std::uint32_t kLanes = 1;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

}  // namespace

Result<std::string> hash_admin_pin(std::string_view pin) {
  // The length rule is checked before any salt is drawn or any hash is computed.
  if (core::count_chars(pin) < 6) return fail(kShortPinText);
  std::array<std::uint8_t, kSaltBytes> salt{};
  AWF_TRY(core::fill_random(salt));
  // The buffer is sized by the library for these exact parameters, including room for the
  // terminating NUL.
  const std::size_t encoded_len = argon2_encodedlen(kTimeCost, kMemoryKiB, kLanes, kSaltBytes, kHashBytes, Argon2_id);
  std::string encoded(encoded_len, '\0');
  const int rc = argon2id_hash_encoded(kTimeCost, kMemoryKiB, kLanes, pin.data(), pin.size(), salt.data(), salt.size(),
                                       kHashBytes, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) return fail(argon2_error_message(rc));
  // The library ends its text with a NUL inside the buffer; cutting at the first NUL leaves only
  // the PHC string.
  encoded.resize(encoded.find('\0') == std::string::npos ? encoded.size() : encoded.find('\0'));
  return encoded;
}

bool verify_admin_pin(const std::string& phc, std::string_view pin) {
  argon2_type type;
  // rfind at position 0 is a prefix test; an unknown prefix is a mismatch without any hashing.
  if (phc.rfind("$argon2id$", 0) == 0) {
    type = Argon2_id;
  } else if (phc.rfind("$argon2i$", 0) == 0) {
    type = Argon2_i;
  } else if (phc.rfind("$argon2d$", 0) == 0) {
    type = Argon2_d;
  } else {
    return false;
  }
  // argon2_verify re-hashes with the string's own parameters and compares in constant time.
  return argon2_verify(phc.c_str(), pin.data(), pin.size(), type) == ARGON2_OK;
}

}  // namespace awf::access
