#pragma once
// The two written forms of JSON, each said once: pretty (two-space indentation, line feeds
// only, an empty container as [] or {} on its key's line) and compact (no whitespace outside
// strings). The streaming writer lays out every item with these pieces, and the writers that
// fix a record's bytes before its rows go by (the export, the records' checksum) build theirs
// from the same pieces.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace awf::json {

enum class Layout { Pretty, Compact };

// A line feed and the indentation of `depth` containers.
void append_line_break(std::string& out, std::size_t depth);

// What comes before an item (an array's element or an object's member) that stands inside
// `depth` open containers: its comma unless it is its container's first item, then in the
// pretty form a line break and two spaces per container.
inline void append_item_start(std::string& out, Layout layout, bool first, std::size_t depth) {
  if (!first) out += ',';
  if (layout == Layout::Pretty) append_line_break(out, depth);
}

// A member's key and colon. `name` is a record's field name: written as it is, never escaped.
inline void append_key(std::string& out, Layout layout, std::string_view name) {
  out += '"';
  out.append(name);
  out += layout == Layout::Pretty ? "\": " : "\":";
}

// The closing bracket of a container that stands inside `depth` others; in the pretty form one
// that holds items closes on a line of its own.
inline void append_close(std::string& out, Layout layout, bool empty, std::size_t depth, char bracket) {
  if (!empty && layout == Layout::Pretty) append_line_break(out, depth);
  out += bracket;
}

// Exact over the whole signed 64-bit range.
inline void append_integer(std::string& out, std::int64_t number) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, number);
  out.append(buf, res.ptr);
}

}  // namespace awf::json
