#pragma once
// JSON numbers: the grammar, and the class a read number falls into (unsigned integer, signed
// negative integer or floating point).
#include <cstdint>
#include <string>

#include "json/cursor.hpp"

namespace awf::json {

struct JsonNumber {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;  // Kind::Unsigned
  std::int64_t signed_value = 0;     // Kind::Signed, always negative
  double float_value = 0;            // Kind::Float
};

// The cursor stands on '-' or a digit. Reads the number to its end; a floating-point value
// beyond the largest finite double is "number out of range".
bool read_number(JsonCursor& cur, JsonNumber& out);

// Scans the number by the grammar alone, with no range check unless the cursor checks skipped
// values in full.
bool skip_number(JsonCursor& cur);

// "integer `{}`" or "floating point `{}`".
std::string name_number(const JsonNumber& number);

}  // namespace awf::json
