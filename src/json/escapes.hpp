#pragma once
// JSON string literals as the program writes them everywhere it fixes the bytes (backup
// documents, the encrypted envelope, audit details): only '"', '\\' and the bytes 0x00-0x1F are
// escaped (\b, \t, \n, \f, \r or a lower-case \u00XX), so non-ASCII text stays raw UTF-8.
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

// The byte a one-letter escape stands for ('n' gives '\n', '/' gives '/'), or 0 for any other
// letter; \u escapes are the readers' own.
char json_escaped_byte(char letter);

}  // namespace awf::json
