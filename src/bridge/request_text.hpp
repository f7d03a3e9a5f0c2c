#pragma once
// Reading one page request, {"command": NAME, "args": {...}}, from its JSON text. A backup's
// text arrives as one string argument of about the file's size; it is decoded once, straight
// into its argument value, instead of through a general parse of the whole request.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace awf::bridge {

struct Request {
  std::string command;
  nlohmann::json args;  // null when the request has none
};

// The request, or std::nullopt when the text is not a JSON object with a string "command".
// Accepts and refuses exactly what nlohmann::json::parse does and gives the same values (for a
// repeated key the last one counts).
std::optional<Request> read_request_text(std::string_view text);

// The same from a text the reader may take: a long string argument (a backup) is decoded over
// its own literal and the text then becomes that argument's value, so no second copy of the
// document is made. The text is left unspecified.
std::optional<Request> read_request_text(std::string&& text);

}  // namespace awf::bridge
