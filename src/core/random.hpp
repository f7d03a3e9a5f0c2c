#pragma once
// Bytes from the operating system's CSPRNG (getrandom); every salt, nonce and identifier uses it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"

namespace awf::core {

Status fill_random(std::span<std::uint8_t> out);

// A version-4 UUID: 36 lower-case hyphenated characters.
Result<std::string> new_uuid_v4();

}  // namespace awf::core
