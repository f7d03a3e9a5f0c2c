/*
 * Encodes bytes to padded standard Base64 and decodes only the canonical form back. Both
 * directions rest on tables built at compile time from one alphabet. Decoding uses a reverse map
 * from each byte to its 6-bit value. Encoding uses a 4096-entry table of character pairs, one pair
 * per 12-bit value.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace awf::core {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kInvalid = -1;

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  // Every byte starts invalid and only the 64 alphabet characters get their index, so '=' and
  // every other byte map to kInvalid.
  for (auto& v : table) v = kInvalid;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr std::array<std::int8_t, 256> kDecode = make_decode_table();

int sextet(char c) { return kDecode[static_cast<unsigned char>(c)]; }

// The two characters of every 12-bit value: half of a 3-byte group in one lookup.
constexpr std::array<std::array<char, 2>, 4096> make_pair_table() {
  std::array<std::array<char, 2>, 4096> table{};
  for (std::size_t v = 0; v < table.size(); ++v) table[v] = {kAlphabet[v >> 6], kAlphabet[v & 0x3F]};
  return table;
}

constexpr std::array<std::array<char, 2>, 4096> kPairs = make_pair_table();

}  // namespace

void append_base64(std::string& out, std::string_view bytes) {
  // Sized once and written in place: the ciphertext of a whole backup goes through here.
  const std::size_t at = out.size();
  // Each started 3-byte group takes four characters: 5 bytes give (5+2)/3*4 = 8.
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  char* p = out.data() + at;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form a 24-bit value, and its high and low 12 bits each pick two output
    // characters.
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    std::memcpy(p, kPairs[v >> 12].data(), 2);
    std::memcpy(p + 2, kPairs[v & 0xFFF].data(), 2);
    p += 4;
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // A tail of one or two bytes is filled out with zero bits. One byte yields two characters and
  // "==", two bytes yield three characters and "=".
  const std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
  p[0] = kAlphabet[v >> 18 & 0x3F];
  p[1] = kAlphabet[v >> 12 & 0x3F];
  p[2] = rest == 2 ? kAlphabet[v >> 6 & 0x3F] : '=';
  p[3] = '=';
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    // Padding may only close the final group: "xx==" for one byte, "xxx=" for two.
    std::size_t pad = 0;
    // Padding is looked for only in the last group, so an '=' anywhere else fails the alphabet
    // check. "xx=x" is read as having no padding and fails there too.
    if (last && text[at + 3] == '=') pad = text[at + 2] == '=' ? 2 : 1;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4 - pad; ++k) {
      const int s = sextet(text[at + k]);
      if (s == kInvalid) return std::nullopt;
      v |= static_cast<std::uint32_t>(s) << (18 - 6 * k);
    }
    // Nonzero bits beneath the padding would give a second spelling of the same bytes, so they are
    // refused. With two pad characters the low 16 bits must be zero, with one the low 8.
    if (pad == 2 && (v & 0xFFFF) != 0) return std::nullopt;
    if (pad == 1 && (v & 0xFF) != 0) return std::nullopt;
    out += static_cast<char>(v >> 16 & 0xFF);
    if (pad < 2) out += static_cast<char>(v >> 8 & 0xFF);
    if (pad < 1) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace awf::core
