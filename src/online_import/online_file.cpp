/*
 * Validates the whole text as JSON in one pass through JsonWalker and fills an OnlineFile from the
 * root object. Counted sections keep their element count and start position, and the contribution
 * figures are summed across batches. Keys listed in kUnsupportedSections are recorded, and every
 * other value is skipped. Each reader resets its outputs before reading, so a repeated root key's
 * last value replaces earlier ones. The text fails as a whole when the walker rejects it or
 * anything but white space follows the root.
 */
#include "online_import/online_file.hpp"

#include <algorithm>

#include "online_import/walker.hpp"

namespace awf::online_import {
namespace {

// The root's array under a counted key: its start and its number of elements.
bool read_counted_section(JsonWalker& reader, std::int64_t& count, SectionStart& start) {
  // Reset first: a repeated key or a non-array value must not keep an earlier count or start.
  count = 0;
  start.reset();
  if (reader.peek() != '[') return reader.skip_value();
  start = reader.position();
  return reader.read_array([&] {
    ++count;
    return reader.skip_value();
  });
}

// One contribution: its `amountCents` when that is an integer amount.
bool read_gift_amount(JsonWalker& reader, std::optional<std::int64_t>& amount) {
  amount.reset();
  if (reader.peek() != '{') return reader.skip_value();
  return reader.read_object([&](std::string_view key) {
    if (key != "amountCents") return reader.skip_value();
    const char first = reader.peek();
    // Only a number token goes to read_number; a decimal such as 12.5 still reads but leaves
    // `amount` empty.
    if (first == '-' || (first >= '0' && first <= '9')) return reader.read_number(amount);
    // Clears a value set by an earlier `amountCents` in the same object, so a later string amount
    // leaves none.
    amount.reset();
    return reader.skip_value();
  });
}

struct GiftFigures {
  std::int64_t count = 0;
  std::uint64_t total = 0;
};

// A batch's `contributions` array (its last occurrence) counted and summed.
bool read_batch(JsonWalker& reader, GiftFigures& figures) {
  figures = {};
  if (reader.peek() != '{') return reader.skip_value();
  return reader.read_object([&](std::string_view key) {
    if (key != "contributions") return reader.skip_value();
    // A second `contributions` key discards what the first one counted.
    figures = {};
    if (reader.peek() != '[') return reader.skip_value();
    return reader.read_array([&] {
      std::optional<std::int64_t> amount;
      if (!read_gift_amount(reader, amount)) return false;
      // Every element counts, including ones without an integer amount.
      ++figures.count;
      // Negative amounts wrap as unsigned, so adding them subtracts modulo 2^64: 500 and -200 sum
      // to 300.
      if (amount) figures.total += static_cast<std::uint64_t>(*amount);
      return true;
    });
  });
}

bool read_batches(JsonWalker& reader, OnlineFile& file) {
  file.contributions = 0;
  file.contribution_total = 0;
  file.batches_at.reset();
  if (reader.peek() != '[') return reader.skip_value();
  file.batches_at = reader.position();
  return reader.read_array([&] {
    GiftFigures batch;
    if (!read_batch(reader, batch)) return false;
    file.contributions += batch.count;
    file.contribution_total += batch.total;
    return true;
  });
}

// A non-string value clears the field: `"id": 5` after `"id": "x"` leaves org_id empty.
bool read_root_string(JsonWalker& reader, std::optional<std::string>& out) {
  if (reader.peek() != '"') {
    out.reset();
    return reader.skip_value();
  }
  out.emplace();
  return reader.read_string(*out);
}

bool read_root_member(JsonWalker& reader, std::string_view key, OnlineFile& file) {
  if (key == "id") return read_root_string(reader, file.org_id);
  if (key == "name") return read_root_string(reader, file.name);
  if (key == "households") return read_counted_section(reader, file.households, file.households_at);
  if (key == "people") return read_counted_section(reader, file.people, file.people_at);
  if (key == "funds") return read_counted_section(reader, file.funds, file.funds_at);
  if (key == "pledges") return read_counted_section(reader, file.pledges, file.pledges_at);
  if (key == "givingCategories") {
    std::int64_t ignored = 0;
    // Only the start of the categories array is kept; its count is read and discarded.
    return read_counted_section(reader, ignored, file.categories_at);
  }
  if (key == "contributionBatches") return read_batches(reader, file);
  const auto* unsupported = std::find(kUnsupportedSections.begin(), kUnsupportedSections.end(), key);
  // Stores the table's own view rather than `key`, which views a copy that dies when the callback
  // returns.
  if (unsupported != kUnsupportedSections.end()) file.unsupported_keys.push_back(*unsupported);
  return reader.skip_value();
}

}  // namespace

Result<OnlineFile> read_online_file(std::string_view text) {
  OnlineFile file;
  JsonWalker reader(text);
  const bool read = reader.peek() == '{'
                        ? reader.read_object([&](std::string_view key) { return read_root_member(reader, key, file); })
                        : reader.skip_value();
  // Rejects trailing text, so `{} x` fails even though the object itself read.
  if (!read || !reader.at_end()) return fail(kInvalidJsonText);
  return file;
}

std::string_view leading_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // A byte not of the form 10xxxxxx starts a character. For "héllo" with count 2, 'l' is the
    // third start and the cut falls before it, giving "hé".
    if (starts_char && seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace awf::online_import
