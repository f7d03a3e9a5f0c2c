#pragma once
#include <string>
#include <string_view>

namespace awf::core {

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

std::string to_hex(std::string_view bytes);

}  // namespace awf::core
