#pragma once
// Base64 with the standard alphabet and "=" padding. Decoding accepts only the canonical form
// that encoding produces, so a file cannot carry two spellings of the same bytes.
#include <optional>
#include <string>
#include <string_view>

namespace awf::core {

std::string base64_encode(std::string_view bytes);
// The same text, at the end of `out`.
void append_base64(std::string& out, std::string_view bytes);

// Absent for anything but canonical padded Base64: a length that is not a multiple of four,
// a character outside the alphabet (white space, "-" and "_" included), padding that is
// missing, surplus or not at the end, or unused low bits that are not zero.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace awf::core
