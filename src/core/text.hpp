#pragma once
// UTF-8 text helpers for the trimming and length rules of typed names, labels and reasons.
#include <cstddef>
#include <string>
#include <string_view>

namespace awf::core {

// Removes Unicode White_Space characters at both ends; the text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

}  // namespace awf::core
