/*
 * Splits a posted body at its first two line feeds into the argument key, the request JSON and the
 * file's bytes. It then stores the file's text under that key in the request's arguments, reusing
 * the body's own storage when the bytes are valid UTF-8.
 */
#include "bridge/posted_request.hpp"

#include <string_view>
#include <utility>

#include "core/text.hpp"

namespace awf::bridge {
namespace {

// The UTF-8 encoding of U+FEFF.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file's bytes as text, taking over `bytes` unless some of them must be replaced.
std::string file_text(std::string bytes) {
  std::string_view rest = bytes;
  const std::size_t skipped = rest.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  rest.remove_prefix(skipped);
  // The lossy copy is built from the text after the mark, so a mark is dropped in either case.
  if (!core::is_valid_utf8(rest)) return core::utf8_lossy(rest);
  // Valid text is trimmed in place, so a file of many megabytes is not copied.
  bytes.erase(0, skipped);
  return bytes;
}

}  // namespace

std::optional<Request> read_posted_request(std::string body) {
  const std::size_t key_end = body.find('\n');
  if (key_end == std::string::npos) return std::nullopt;
  const std::size_t request_end = body.find('\n', key_end + 1);
  if (request_end == std::string::npos) return std::nullopt;

  // Parses without exceptions: bad JSON comes back discarded and is refused below.
  const nlohmann::json key = nlohmann::json::parse(std::string_view(body).substr(0, key_end), nullptr, false);
  if (key.is_discarded() || !key.is_string()) return std::nullopt;
  std::optional<Request> request =
      read_request_text(std::string_view(body).substr(key_end + 1, request_end - key_end - 1));
  // Arguments must be an object, since the file's text is added under a key.
  if (!request || !request->args.is_object()) return std::nullopt;

  // Removing the two header lines leaves the string holding only the file's bytes, which file_text
  // then takes over.
  body.erase(0, request_end + 1);
  // Overwrites any argument of the same key already present in the request.
  request->args[key.get<std::string>()] = file_text(std::move(body));
  return request;
}

}  // namespace awf::bridge
