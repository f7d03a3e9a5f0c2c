#include "json/strings.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/text.hpp"
#include "json/escapes.hpp"

namespace awf::json {
namespace {

constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kControl = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kEndOfHexEscape = "unexpected end of hex escape";

bool ends_plain_run(unsigned char b) { return b == '"' || b == '\\' || b < 0x20; }

// Eight bytes at a time while none of them ends the run, ORed into `seen`.
std::size_t skip_plain_words(std::string_view in, std::size_t from, std::uint64_t& seen) {
  while (in.size() - from >= 8) {
    std::uint64_t w;
    std::memcpy(&w, in.data() + from, 8);
    if (any_byte_escaped(w)) break;
    seen |= w;
    from += 8;
  }
  return from;
}

std::size_t plain_run_end(std::string_view in, std::size_t from) {
  std::uint64_t seen = 0;
  from = skip_plain_words(in, from, seen);
  while (from < in.size() && !ends_plain_run(static_cast<unsigned char>(in[from]))) ++from;
  return from;
}

// The same run, noting whether it holds any byte above 0x7F.
std::size_t plain_run_end(std::string_view in, std::size_t from, bool& non_ascii) {
  std::uint64_t words = 0;
  from = skip_plain_words(in, from, words);
  unsigned char seen = (words & kEveryByteHigh) != 0 ? 0x80 : 0;
  for (; from < in.size(); ++from) {
    const auto b = static_cast<unsigned char>(in[from]);
    if (ends_plain_run(b)) break;
    seen |= b;
  }
  non_ascii = (seen & 0x80) != 0;
  return from;
}

// The four hex digits after "\u"; a bad digit is reported after all four.
bool read_hex_escape(JsonCursor& cur, std::uint32_t& unit) {
  const std::string_view in = cur.input();
  const std::size_t at = cur.offset();
  if (in.size() - at < 4) {
    cur.seek(in.size());
    return cur.fail_here(kEofString);
  }
  cur.seek(at + 4);
  const std::int32_t value = hex_unit_value(in.data() + at);
  if (value < 0) return cur.fail_here(kInvalidEscape);
  unit = static_cast<std::uint32_t>(value);
  return true;
}

// Requires the next byte to be `want`; the byte that differs is counted in the position.
bool expect_escape_byte(JsonCursor& cur, char want) {
  const int b = cur.peek();
  if (b == JsonCursor::kEnd) return cur.fail_here(kEofString);
  cur.advance();
  if (b != static_cast<unsigned char>(want)) return cur.fail_here(kEndOfHexEscape);
  return true;
}

// Decoded text written over the literal it comes from, from the literal's first byte on: every
// escape is at least as long as what it decodes to, so the writing never overtakes the reading.
class InPlace {
 public:
  explicit InPlace(char* at) : at_(at) {}
  void append(std::string_view run) {
    if (run.data() != at_ + length_) std::memmove(at_ + length_, run.data(), run.size());
    length_ += run.size();
  }
  InPlace& operator+=(char c) {
    at_[length_++] = c;
    return *this;
  }
  std::size_t length() const { return length_; }

 private:
  char* at_;
  std::size_t length_ = 0;
};

void append_code_point(std::string& out, std::uint32_t cp) { core::append_utf8(out, cp); }
void append_code_point(InPlace& out, std::uint32_t cp) {
  char bytes[4];
  out.append(std::string_view(bytes, core::encode_utf8(cp, bytes)));
}

// `out` is null when the string is only checked.
template <class Out>
bool read_unicode_escape(JsonCursor& cur, Out* out) {
  std::uint32_t lead = 0;
  if (!read_hex_escape(cur, lead)) return false;
  if (lead >= 0xDC00 && lead <= 0xDFFF) return cur.fail_here(kLoneSurrogate);
  if (lead < 0xD800 || lead > 0xDBFF) {
    if (out != nullptr) append_code_point(*out, lead);
    return true;
  }
  if (!expect_escape_byte(cur, '\\') || !expect_escape_byte(cur, 'u')) return false;
  std::uint32_t trail = 0;
  if (!read_hex_escape(cur, trail)) return false;
  if (trail < 0xDC00 || trail > 0xDFFF) return cur.fail_here(kLoneSurrogate);
  if (out != nullptr) append_code_point(*out, surrogate_pair_code_point(lead, trail));
  return true;
}

// The cursor stands after the backslash. `out` is null when the string is not kept; `full`
// says whether a \u escape must still follow the surrogate rules.
template <class Out>
bool read_escape(JsonCursor& cur, Out* out, bool full) {
  const int b = cur.take();
  if (b == JsonCursor::kEnd) return cur.fail_here(kEofString);
  if (b == 'u') {
    if (full) return read_unicode_escape(cur, out);
    std::uint32_t ignored = 0;
    return read_hex_escape(cur, ignored);
  }
  const char decoded = json::json_escaped_byte(static_cast<char>(b));
  if (decoded == 0) return cur.fail_here(kInvalidEscape);
  if (out != nullptr) *out += decoded;
  return true;
}

// read_string's checks, with the decoded text kept in `out` unless that is null.
template <class Out>
bool check_string(JsonCursor& cur, Out* out) {
  const std::string_view in = cur.input();
  // Escapes always decode to valid UTF-8, and a raw run ends at an ASCII byte, so checking the
  // raw runs one by one checks the whole decoded text.
  bool valid_utf8 = true;
  for (;;) {
    const std::size_t start = cur.offset();
    bool non_ascii = false;
    const std::size_t end = plain_run_end(in, start, non_ascii);
    const std::string_view run = in.substr(start, end - start);
    if (non_ascii && cur.checks_utf8() && valid_utf8) valid_utf8 = core::is_valid_utf8(run);
    if (out != nullptr) out->append(run);
    cur.seek(end);
    const int b = cur.take();
    if (b == JsonCursor::kEnd) return cur.fail_here(kEofString);
    if (b == '"') break;
    if (b != '\\') return cur.fail_here(kControl);
    if (!read_escape(cur, out, /*full=*/true)) return false;
  }
  // Reported at the closing quote, after every other fault of the string.
  if (!valid_utf8) return cur.fail_here("invalid unicode code point");
  return true;
}

}  // namespace

bool read_string(JsonCursor& cur, std::string& out) {
  out.clear();
  return check_string(cur, &out);
}

bool read_string_in_place(JsonCursor& cur, char* at, std::size_t& length) {
  InPlace out(at);
  const bool read = check_string(cur, &out);
  length = out.length();
  return read;
}

bool skip_string(JsonCursor& cur) {
  if (cur.checks_skipped_values()) return check_string<std::string>(cur, nullptr);
  const std::string_view in = cur.input();
  for (;;) {
    cur.seek(plain_run_end(in, cur.offset()));
    const int b = cur.peek();
    if (b == JsonCursor::kEnd) return cur.fail_here(kEofString);
    // A skipped string reports a raw control byte before counting it.
    if (b != '"' && b != '\\') return cur.fail_here(kControl);
    cur.advance();
    if (b == '"') return true;
    if (!read_escape<std::string>(cur, nullptr, /*full=*/false)) return false;
  }
}

}  // namespace awf::json
