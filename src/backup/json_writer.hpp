#pragma once
// The two written forms of the backup records: the pretty document text and the compact text
// the checksum is taken over. Both escape only '"', '\' and the bytes 0x00-0x1F, so non-ASCII
// text stays raw UTF-8, and write every integer exactly over the whole signed 64-bit range.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/document.hpp"

namespace awf::backup {

// Appends `text` as a JSON string with the document's escapes.
void append_json_string(std::string& out, std::string_view text);

// Streams objects and arrays in either written form, placing the separators and the
// indentation; the encrypted envelope is written with it too.
class JsonWriter {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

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

  std::string take() { return std::move(out_); }

 private:
  void open(char bracket);
  void close(char bracket);
  void before_value();
  void next_item();
  void new_line();

  bool pretty_;
  bool after_key_ = false;
  std::vector<bool> empty_;  // per open container: nothing written in it yet
  std::string out_;
};

// Two-space indentation, line feeds only, empty arrays as [] on their key's line, and no line
// feed after the last brace.
std::string write_backup_pretty(const DesktopBackup& backup);

// No whitespace outside strings.
std::string write_backup_data_compact(const BackupData& data);

}  // namespace awf::backup
