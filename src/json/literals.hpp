#pragma once
// The literals true, false and null.
#include <string_view>

#include "json/cursor.hpp"

namespace awf::json {

// The first byte of the literal has been read; requires the rest of it ("rue", "alse", "ull").
// The first byte that differs is "expected ident", counted in the position.
bool read_literal_rest(JsonCursor& cur, std::string_view rest);

}  // namespace awf::json
