#pragma once
// The two written forms of the backup records: the pretty document text and the compact text
// the checksum is taken over. Both escape only '"', '\' and the bytes 0x00-0x1F, so non-ASCII
// text stays raw UTF-8, and write every integer exactly over the whole signed 64-bit range.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/document.hpp"
#include "core/json_string.hpp"

namespace awf::backup {

// Streams objects and arrays in either written form, placing the separators and the
// indentation; the encrypted envelope is written with it too.
class JsonWriter {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // `name` is one of the document's field names: written as it is, never escaped.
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
  void new_line();

  bool pretty_;
  bool after_key_ = false;
  std::vector<unsigned char> empty_;  // per open container: nothing written in it yet
  std::string out_;
  Sink sink_;
  std::size_t chunk_bytes_ = 0;
};

// Two-space indentation, line feeds only, empty arrays as [] on their key's line, and no line
// feed after the last brace. `size_hint`: the expected length, reserved up front so that a large
// document is not copied at every doubling of its buffer.
std::string write_backup_pretty(const DesktopBackup& backup, std::size_t size_hint = 0);

// No whitespace outside strings.
std::string write_backup_data_compact(const BackupData& data);
// The same text handed to `sink` in pieces; returns its length.
std::size_t write_backup_data_compact(const BackupData& data, const JsonWriter::Sink& sink);

}  // namespace awf::backup
