#pragma once
// The JSON writer in its two forms: pretty (two-space indentation, line feeds only, an empty
// container as [] or {} on its key's line) and compact (no whitespace outside strings). Both
// escape only '"', '\' and the bytes 0x00-0x1F, so non-ASCII text stays raw UTF-8, and write
// every integer exactly over the whole signed 64-bit range.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/layout.hpp"

namespace awf::json {

// Streams objects and arrays in either written form, placing the separators and the
// indentation.
class JsonWriter {
 public:
  explicit JsonWriter(bool pretty) : layout_(pretty ? Layout::Pretty : Layout::Compact) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // `name` is a record's field name: written as it is, never escaped.
  void key(std::string_view name);
  void value(std::string_view text);
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(const std::optional<std::string>& text);  // absent is null
  void value(std::int64_t number);
  void value(std::uint32_t number) { value(static_cast<std::int64_t>(number)); }
  void value(bool flag);

  template <class T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  // Hands the text to `sink` in pieces of about `chunk_bytes` (and the rest on flush()), so a
  // large text is never held whole; take() then returns only what was not yet handed over.
  using Sink = std::function<void(std::string_view)>;
  void stream_to(Sink sink, std::size_t chunk_bytes = std::size_t{1} << 16);
  void flush();
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  std::string take() { return std::move(out_); }

 private:
  void open(char bracket);
  void close(char bracket);
  void before_value();
  void next_item();

  Layout layout_;
  bool after_key_ = false;
  std::vector<unsigned char> empty_;  // per open container: nothing written in it yet
  std::string out_;
  Sink sink_;
  std::size_t chunk_bytes_ = 0;
};

}  // namespace awf::json
