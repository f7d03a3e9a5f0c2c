#pragma once
// Field values by kind: text, optional text, signed 64-bit and unsigned 32-bit integers and
// booleans. Each skips leading whitespace and refuses a value of another kind by name.
#include <cstdint>
#include <optional>
#include <string>

#include "json/cursor.hpp"

namespace awf::json {

bool read_value(JsonCursor& cur, std::string& out);
// null (or, in an object, a missing key) is absent; the empty string is an empty text.
bool read_value(JsonCursor& cur, std::optional<std::string>& out);
bool read_value(JsonCursor& cur, std::int64_t& out);
bool read_value(JsonCursor& cur, std::uint32_t& out);
bool read_value(JsonCursor& cur, bool& out);

}  // namespace awf::json
