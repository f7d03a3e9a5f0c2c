#include "json/writer.hpp"

#include <charconv>

namespace awf::json {

void JsonWriter::stream_to(Sink sink, std::size_t chunk_bytes) {
  sink_ = std::move(sink);
  chunk_bytes_ = chunk_bytes;
  out_.reserve(chunk_bytes + 4096);
}

void JsonWriter::flush() {
  if (!sink_ || out_.empty()) return;
  sink_(out_);
  out_.clear();  // keeps the capacity: the buffer is reused, never grown again
}

void JsonWriter::key(std::string_view name) {
  next_item();
  // Keys are the documents' own field names, none of which needs an escape.
  out_ += '"';
  out_.append(name);
  out_ += pretty_ ? "\": " : "\":";
  after_key_ = true;
}

void JsonWriter::value(std::string_view text) {
  before_value();
  core::append_json_string(out_, text);
}

void JsonWriter::value(const std::optional<std::string>& text) {
  if (text) return value(std::string_view(*text));
  before_value();
  out_ += "null";
}

void JsonWriter::value(std::int64_t number) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, number);
  out_.append(buf, res.ptr);
}

void JsonWriter::value(bool flag) {
  before_value();
  out_ += flag ? "true" : "false";
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  empty_.push_back(1);
}

// An empty container closes on its own line: "[]".
void JsonWriter::close(char bracket) {
  const bool empty = empty_.back();
  empty_.pop_back();
  if (!empty) new_line();
  out_ += bracket;
}

// A value right after its key goes on the key's line; an array element starts its own.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!empty_.empty()) next_item();
}

void JsonWriter::next_item() {
  if (sink_ && out_.size() >= chunk_bytes_) flush();
  if (!empty_.back()) out_ += ',';
  empty_.back() = 0;
  new_line();
}

void JsonWriter::new_line() {
  if (!pretty_) return;
  // A line feed and the indentation in one append: this runs for every member written.
  static constexpr std::size_t kMaxIndent = 64;
  static const std::string kIndent = "\n" + std::string(kMaxIndent, ' ');
  const std::size_t indent = 2 * empty_.size();
  if (indent <= kMaxIndent) {
    out_.append(kIndent.data(), 1 + indent);
  } else {
    out_ += '\n';
    out_.append(indent, ' ');
  }
}

}  // namespace awf::json
