#pragma once
// How a fault names the value it refused: "null", "boolean `true`", "integer `5`",
// "floating point `1.0`", "string \"…\"", "sequence" or "map".
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json/cursor.hpp"

namespace awf::json {

// Names the value at the cursor (whitespace already skipped): scalars are read to their end,
// arrays and objects are only looked at. Fails with the syntax fault of a malformed scalar.
bool name_value(JsonCursor& cur, std::string& name);

// The same names for a value already parsed, such as a command's argument.
std::string name_value(const nlohmann::json& value);

// "string " and the text in double quotes, with quotes, backslashes and characters that do not
// print escaped. Invalid UTF-8 comes out as U+FFFD so that the message stays valid text.
std::string name_string(std::string_view text);

// Names the value at the cursor and fails with "invalid type: {name}, expected {expected}",
// positioned after the value's name was read.
bool fail_invalid_type(JsonCursor& cur, std::string_view expected);

}  // namespace awf::json
