#pragma once
// UTF-8 text helpers for the trimming and length rules of typed names, labels and reasons.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace awf::core {

// Removes Unicode White_Space characters at both ends; the text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence at `pos` with its scalar value in `out`, or 0
// when the bytes there are not one.
std::size_t decode_utf8(std::string_view bytes, std::size_t pos, char32_t& out);

// The bytes as UTF-8 text, each maximal ill-formed part replaced by one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, std::uint32_t cp);
// The same bytes written at `out` (room for 4); returns how many.
std::size_t encode_utf8(std::uint32_t cp, char* out);

// The text in double quotes as error messages name it: quotes, backslashes and characters that
// do not print escaped (\t, \r, \n, \0, \u{1b}); bytes that are not UTF-8 come out as U+FFFD,
// so the message stays valid text.
std::string quote_for_message(std::string_view text);

}  // namespace awf::core
