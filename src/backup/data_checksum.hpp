#pragma once
// The records' checksum that a document's header carries: SHA-256 over the compact text of the
// document's data, its tables in their order, taken as the rows go by. The export writes that
// text beside the document it writes, the import beside its reading of one; both through this
// writer, so the two cannot differ by a byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/record_fields.hpp"
#include "core/sha256.hpp"
#include "json/escapes.hpp"
#include "json/layout.hpp"

namespace awf::backup {

// A row stands inside the document, its data and its table's list.
inline constexpr std::size_t kRowDepth = 3;

// For each field of a row, what comes before its value in `layout`: its separator, its
// indentation and its key.
template <class Row>
std::array<std::string, core::kFieldCount<Row>> field_keys(json::Layout layout) {
  std::array<std::string, core::kFieldCount<Row>> keys;
  core::all_fields<Row>([&](const auto& f, int col) {
    std::string& key = keys[static_cast<std::size_t>(col)];
    json::append_item_start(key, layout, col == 0, kRowDepth + 1);
    json::append_key(key, layout, f.name);
    return true;
  });
  return keys;
}

class DataChecksum {
 public:
  DataChecksum();

  // Tables come in their order, each once.
  void begin_table(std::size_t table);
  void end_table();

  template <class Row>
  void begin_row() {
    static const auto keys = field_keys<Row>(json::Layout::Compact);
    keys_ = keys.data();
    json::append_item_start(text_, json::Layout::Compact, first_row_, kRowDepth);
    text_ += '{';
    first_row_ = false;
  }
  // The key of the row's field `col`; its value follows.
  void key(std::size_t col) { text_.append(keys_[col]); }
  // A value written alike in every form: null, true, false or a number.
  void written(std::string_view bytes) { text_.append(bytes); }
  // A string known to be UTF-8, `escapes` saying whether its literal holds an escape. Returns the
  // literal as written here, valid until the row ends.
  std::string_view text(std::string_view value, bool escapes) {
    const std::size_t at = text_.size();
    if (escapes) {
      json::append_json_string(text_, value);
    } else {
      text_ += '"';
      text_.append(value);
      text_ += '"';
    }
    return std::string_view(text_).substr(at);
  }
  void end_row() {
    text_ += '}';
    if (text_.size() >= kHashChunk) hash_text();
  }

  // A value of a row record's field.
  void value(std::string_view v) { json::append_json_string(text_, v); }
  void value(const std::string& v) { value(std::string_view(v)); }
  void value(const std::optional<std::string>& v);
  void value(std::int64_t v) { json::append_integer(text_, v); }
  void value(bool v) { text_.append(v ? "true" : "false"); }

  // 64 lower-case hexadecimal digits; call once, after the last table.
  std::string hex_digest();

 private:
  static constexpr std::size_t kHashChunk = std::size_t{1} << 16;
  void hash_text();

  std::string text_;  // the compact text not yet hashed
  core::Sha256 hash_;
  const std::string* keys_ = nullptr;
  bool first_table_ = true;
  bool first_row_ = true;
};

}  // namespace awf::backup
