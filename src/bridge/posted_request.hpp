#pragma once
// A page request whose one text argument is a file the page chose, sent as the body of one
// request to the app scheme instead of inside a message: the file's bytes reach the command
// without ever being a JavaScript string or an escaped JSON text.
//
// The body: the argument's key as a JSON string, a line feed, the request {"command": NAME,
// "args": {...}} as JSON text without that argument, a line feed, then the file's bytes.
#include <optional>
#include <string>

#include "bridge/request_text.hpp"

namespace awf::bridge {

// The request with the file's text as its argument, read as a page reads a file as text: a
// leading UTF-8 byte order mark is dropped and each ill-formed part becomes one U+FFFD.
// std::nullopt when the body is not in the form above or its request has no object of
// arguments.
std::optional<Request> read_posted_request(std::string body);

}  // namespace awf::bridge
