#pragma once
// Admin PIN hashing: Argon2id PHC strings, verified in constant time.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace awf::access {

inline constexpr const char* kShortPinText = "PIN must be at least 6 characters.";

// "$argon2id$v=19$m=19456,t=2,p=1$<22 salt chars>$<43 hash chars>" (97 characters) from a
// fresh 16-byte salt; the PIN is used exactly as typed.
Result<std::string> hash_admin_pin(std::string_view pin);

// True when `pin` hashes, under the parameters the PHC string names, to its stored hash.
// Any string that does not parse, or any hashing failure, is simply a mismatch.
bool verify_admin_pin(const std::string& phc, std::string_view pin);

}  // namespace awf::access
