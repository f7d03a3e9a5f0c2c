#pragma once
// JSON strings: decoding the ones that are read (keys and text values) and scanning past the
// ones that are skipped.
#include <cstddef>
#include <string>

#include "json/cursor.hpp"

namespace awf::json {

// The cursor stands just after the opening quote. Decodes escapes with the surrogate-pair rules
// into `out` (replaced) and leaves the cursor after the closing quote. Byte input must decode
// to valid UTF-8.
bool read_string(JsonCursor& cur, std::string& out);

// As read_string, with the decoded text written over the cursor's input from `at`, a writable
// address of that input at or before the byte after the opening quote; `length` is the decoded
// text's length. The input from `at` on then no longer holds the literal, though the cursor's
// reading goes on past it as before.
bool read_string_in_place(JsonCursor& cur, char* at, std::size_t& length);

// As read_string, but builds nothing: no surrogate rules and no UTF-8 check, unless the cursor
// checks skipped values in full.
bool skip_string(JsonCursor& cur);

}  // namespace awf::json
