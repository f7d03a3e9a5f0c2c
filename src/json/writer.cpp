/*
 * Builds JSON text in out_, keeping one "nothing written yet" flag per open container so the
 * layout helpers know where to put commas, line breaks and indentation. key() sets after_key_ so
 * that the next value adds no separator of its own. With a sink set, the buffer is handed over
 * only at the start of an item once it reaches chunk_bytes_, so every chunk ends between items.
 */
#include "json/writer.hpp"

#include "json/escapes.hpp"

namespace awf::json {

void JsonWriter::stream_to(Sink sink, std::size_t chunk_bytes) {
  sink_ = std::move(sink);
  chunk_bytes_ = chunk_bytes;
  // A flush only happens at an item's start, so the buffer can run past chunk_bytes by the last
  // item; the extra reserve gives it room.
  out_.reserve(chunk_bytes + 4096);
}

void JsonWriter::flush() {
  if (!sink_ || out_.empty()) return;
  sink_(out_);
  out_.clear();  // keeps the capacity: the buffer is reused, never grown again
}

void JsonWriter::key(std::string_view name) {
  next_item();
  append_key(out_, layout_, name);
  after_key_ = true;
}

void JsonWriter::value(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void JsonWriter::value(const std::optional<std::string>& text) {
  if (text) return value(std::string_view(*text));
  before_value();
  out_ += "null";
}

void JsonWriter::value(std::int64_t number) {
  before_value();
  append_integer(out_, number);
}

void JsonWriter::value(bool flag) {
  before_value();
  out_ += flag ? "true" : "false";
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  // The new container starts empty, so its first item gets no comma.
  empty_.push_back(1);
}

void JsonWriter::close(char bracket) {
  const bool empty = empty_.back();
  empty_.pop_back();
  // An empty container closes on its own line as [] or {}; the depth after the pop is the closer's
  // indentation level.
  append_close(out_, layout_, empty, empty_.size(), bracket);
}

// A value right after its key goes on the key's line; an array element starts its own.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A value outside any container, such as a lone top-level value, gets no separator.
  if (!empty_.empty()) next_item();
}

void JsonWriter::next_item() {
  if (sink_ && out_.size() >= chunk_bytes_) flush();
  // The flag tells the first item, which gets no comma, from later ones; clearing it marks the
  // container as non-empty.
  append_item_start(out_, layout_, empty_.back() != 0, empty_.size());
  empty_.back() = 0;
}

}  // namespace awf::json
