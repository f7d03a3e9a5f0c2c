/*
 * Frames the compact data text that the checksum covers: a brace at construction, each table as a
 * key with a bracketed row list, null for absent strings, and a closing brace before the digest.
 */
#include "backup/data_checksum.hpp"

#include "backup/document_reader.hpp"

namespace awf::backup {

namespace {
// Tables stand inside the document and its data.
constexpr std::size_t kTableDepth = 2;
}  // namespace

DataChecksum::DataChecksum() {
  // end_row hashes once the text reaches a chunk, so it holds at most one chunk plus a row; twice
  // the chunk avoids regrowing unless a row exceeds 64 KiB.
  text_.reserve(2 * kHashChunk);
  text_ += '{';
}

void DataChecksum::begin_table(std::size_t table) {
  json::append_item_start(text_, json::Layout::Compact, first_table_, kTableDepth);
  json::append_key(text_, json::Layout::Compact, kBackupTableNames[table]);
  text_ += '[';
  first_table_ = false;
  first_row_ = true;
}

void DataChecksum::end_table() { json::append_close(text_, json::Layout::Compact, first_row_, kTableDepth, ']'); }

void DataChecksum::value(const std::optional<std::string>& v) {
  if (v) {
    value(std::string_view(*v));
  } else {
    text_.append("null");
  }
}

void DataChecksum::hash_text() {
  hash_.update(text_);
  text_.clear();
}

std::string DataChecksum::hex_digest() {
  // This closes the brace the constructor opened; a second call would append another one.
  json::append_close(text_, json::Layout::Compact, false, kTableDepth - 1, '}');
  hash_text();
  return hash_.hex_digest();
}

}  // namespace awf::backup
