#pragma once
// JSON string literals as the program writes them everywhere it fixes the bytes (backup
// documents, the encrypted envelope, audit details): only '"', '\\' and the bytes 0x00-0x1F are
// escaped (\b, \t, \n, \f, \r or a lower-case \u00XX), so non-ASCII text stays raw UTF-8.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace awf::json {

// The length of `text` written so, quotes included.
std::size_t json_string_size(std::string_view text);

// Appends `text` in double quotes with those escapes.
void append_json_string(std::string& out, std::string_view text);

// Appends `text` with those escapes but without the quotes: a part of a string literal, such as
// a document written piece by piece into the reply string that carries it.
void append_json_escaped(std::string& out, std::string_view text);

// Eight bytes of a text looked at at once, as one word read from memory: the high bit of each
// byte that a literal escapes is set in escape_marks. A byte above 0x7F neither matches nor
// borrows in these tests; masking the word with kEveryByteHigh finds those. Borrows run only from
// a marked byte towards later ones, so the first byte marked is exact (later marks may not be).
inline constexpr std::uint64_t kEveryByteHigh = 0x8080808080808080ULL;
constexpr std::uint64_t escape_marks(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const auto zero_bytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kEveryByteHigh; };
  return ((word - 0x20 * kOnes) & ~word & kEveryByteHigh) | zero_bytes(word ^ ('"' * kOnes)) |
         zero_bytes(word ^ ('\\' * kOnes));
}
constexpr bool any_byte_escaped(std::uint64_t word) { return escape_marks(word) != 0; }

// Of the same eight bytes, as memcpy read them from a text, how many lead it before the first
// that a literal escapes or that is above 0x7F (8 when none is).
inline unsigned plain_ascii_prefix(std::uint64_t word) {
  const std::uint64_t marks = escape_marks(word) | (word & kEveryByteHigh);
  if (marks == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) return static_cast<unsigned>(std::countr_zero(marks)) / 8;
  return static_cast<unsigned>(std::countl_zero(marks)) / 8;
}

// The value of the four hexadecimal digits of a \u escape at `digits`, or -1 when any is not one.
constexpr std::int32_t hex_unit_value(const char* digits) {
  std::int32_t unit = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = digits[k];
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) return -1;
    unit = (unit << 4) | v;
  }
  return unit;
}

// The code point a leading (D800-DBFF) and a trailing (DC00-DFFF) surrogate stand for.
constexpr std::uint32_t surrogate_pair_code_point(std::uint32_t lead, std::uint32_t trail) {
  return 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
}

// The byte a one-letter escape stands for ('n' gives '\n', '/' gives '/'), or 0 for any other
// letter; \u escapes are the readers' own.
char json_escaped_byte(char letter);

}  // namespace awf::json
