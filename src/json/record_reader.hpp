#pragma once
// The strict JSON reader's entry: records read straight from the input into their structs, with
// no document tree in between. A record is described by data - its name and its fields' names,
// required flags and readers, all following from its field list (core/record_fields.hpp) - and read
// in either form: an object with keys (unknown keys skipped) or an array of every field in field order.
// Values go straight into the record; lists grow as their rows arrive, or, for a list held in a
// row stream (row_stream.hpp), each row is handed on as soon as it has been read.
//
// The contract of the whole layer (cursor, strings, numbers, literals, skipping, value names):
// - The first fault ends the read. Its message and its place are part of the file formats that
//   use this reader: the text is exact ("missing field `id`", "invalid type: integer `5`,
//   expected a string") and ends in " at line L column C", L counting line feeds from 1 and C
//   the bytes after the last one.
// - Nesting of records and lists is bounded by JsonCursor::kNestingBudget; a skipped value of
//   any depth is scanned with a heap stack, so no input can exhaust the call stack.
// - Byte input must be valid UTF-8 in every string it reads; text input is taken as UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "core/record_fields.hpp"
#include "core/result.hpp"
#include "json/cursor.hpp"
#include "json/row_stream.hpp"
#include "json/skip.hpp"
#include "json/strings.hpp"
#include "json/value_names.hpp"
#include "json/values.hpp"

namespace awf::json {

template <class Record>
struct FieldDescription {
  std::string_view name;
  bool required;  // every field but optional text
  // Reads the field's value at the cursor into its member of the record.
  bool (*read)(JsonCursor&, Record&);
};

template <class Record>
struct RecordDescription {
  std::string_view name;  // "HouseholdRow": faults expect "struct HouseholdRow"
  std::span<const FieldDescription<Record>> fields;
};

// The description of a record described in record_fields.hpp.
template <core::Described Record>
const RecordDescription<Record>& description_of();

// The index of the field whose name equals the key byte for byte, or the field count.
template <class Record>
std::size_t match_field(const RecordDescription<Record>& record, std::string_view key) {
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (record.fields[i].name == key) return i;
  }
  return record.fields.size();
}

template <class Record>
bool read_record(JsonCursor& cur, const RecordDescription<Record>& record, Record& out);

// A list of rows: "[" (one unit of nesting budget), rows in either form, "]". On a fault the
// rows read so far are dropped.
template <class Row>
bool read_list(JsonCursor& cur, const RecordDescription<Row>& row, std::vector<Row>& out);

// The same list with each row handed to the stream's hooks instead of kept.
template <class Row>
bool read_row_stream(JsonCursor& cur, const RecordDescription<Row>& row, RowStream<Row>& out);

namespace record_detail {

template <class F>
bool read_field(JsonCursor& cur, typename F::Record& out) {
  using T = typename F::Type;
  if constexpr (kIsRowStream<T>) {
    return read_row_stream(cur, description_of<typename T::row_type>(), F::of(out));
  } else if constexpr (core::kIsList<T>) {
    return read_list(cur, description_of<typename T::value_type>(), F::of(out));
  } else if constexpr (core::Described<T>) {
    return read_record(cur, description_of<T>(), F::of(out));
  } else {
    return read_value(cur, F::of(out));
  }
}

template <class Record>
inline constexpr auto kFieldDescriptions = std::apply(
    [](const auto&... f) {
      return std::array<FieldDescription<Record>, sizeof...(f)>{
          FieldDescription<Record>{f.name, !core::kIsOptional<typename std::remove_cvref_t<decltype(f)>::Type>,
                                   &read_field<std::remove_cvref_t<decltype(f)>>}...};
    },
    core::kRecordFields<Record>.fields);

template <class Record>
inline constexpr RecordDescription<Record> kDescription{core::kRecordFields<Record>.name, kFieldDescriptions<Record>};

// After a form has been read: the closing bracket must follow. After a fault (`report` false)
// the same steps only move the cursor, so that a record's own fault is placed past it.
inline bool close_array(JsonCursor& cur, bool report) {
  const int b = cur.skip_white_space();
  if (b == ']') {
    cur.advance();
    return true;
  }
  if (b == ',') {
    cur.advance();
    const int after = cur.skip_white_space();
    return report && cur.fail_next(after == ']' ? "trailing comma" : "trailing characters");
  }
  return report && cur.fail_next(b == JsonCursor::kEnd ? "EOF while parsing a list" : "trailing characters");
}

inline bool close_object(JsonCursor& cur, bool report) {
  const int b = cur.skip_white_space();
  if (b == '}') {
    cur.advance();
    return true;
  }
  return report && cur.fail_next(b == JsonCursor::kEnd ? "EOF while parsing an object" : "trailing characters");
}

// Before every element but the first: a comma, and no closing bracket right after it.
inline bool next_element(JsonCursor& cur, bool first) {
  if (first) return true;
  if (cur.skip_white_space() != ',') return cur.fail_next("expected `,` or `]`");
  cur.advance();
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing a value");
  if (b == ']') return cur.fail_next("trailing comma");
  return true;
}

inline bool read_colon(JsonCursor& cur) {
  const int b = cur.skip_white_space();
  if (b == ':') {
    cur.advance();
    return true;
  }
  return cur.fail_next(b == JsonCursor::kEnd ? "EOF while parsing an object" : "expected `:`");
}

template <class Record>
bool read_object_form(JsonCursor& cur, const RecordDescription<Record>& record, Record& out) {
  std::uint64_t seen = 0;
  std::string key;
  for (bool first = true;; first = false) {
    int b = cur.skip_white_space();
    if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing an object");
    if (b == '}') break;
    if (!first) {
      if (b != ',') return cur.fail_next("expected `,` or `}`");
      cur.advance();
      b = cur.skip_white_space();
      if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing a value");
      if (b == '}') return cur.fail_next("trailing comma");
    }
    if (b != '"') return cur.fail_next("key must be a string");
    cur.advance();
    if (!read_string(cur, key)) return false;
    const std::size_t index = match_field(record, key);
    const bool known = index < record.fields.size();
    const std::uint64_t bit = known ? std::uint64_t{1} << index : 0;
    if ((seen & bit) != 0) {
      return cur.fail_unplaced(fmt::format("duplicate field `{}`", record.fields[index].name));
    }
    if (!read_colon(cur)) return false;
    if (known) {
      if (!record.fields[index].read(cur, out)) return false;
      seen |= bit;
    } else if (!skip_value(cur)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (record.fields[i].required && (seen & (std::uint64_t{1} << i)) == 0) {
      return cur.fail_unplaced(fmt::format("missing field `{}`", record.fields[i].name));
    }
  }
  return true;
}

template <class Record>
bool read_positional_form(JsonCursor& cur, const RecordDescription<Record>& record, Record& out) {
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const int b = cur.skip_white_space();
    if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing a list");
    if (b == ']') {
      return cur.fail_unplaced(
          fmt::format("invalid length {}, expected struct {} with {} elements", i, record.name, record.fields.size()));
    }
    if (!record_detail::next_element(cur, i == 0)) return false;
    if (!record.fields[i].read(cur, out)) return false;
  }
  return true;
}

}  // namespace record_detail

template <core::Described Record>
const RecordDescription<Record>& description_of() {
  return record_detail::kDescription<Record>;
}

template <class Record>
bool read_record(JsonCursor& cur, const RecordDescription<Record>& record, Record& out) {
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing a value");
  if (b != '[' && b != '{') return fail_invalid_type(cur, fmt::format("struct {}", record.name));
  if (!cur.enter_nesting()) return false;
  cur.advance();
  const bool read = b == '{' ? record_detail::read_object_form(cur, record, out)
                             : record_detail::read_positional_form(cur, record, out);
  cur.leave_nesting();
  const bool closed = b == '{' ? record_detail::close_object(cur, read) : record_detail::close_array(cur, read);
  if (!read) {
    cur.place_fault_here();  // missing field, duplicate field, invalid length
    return false;
  }
  return closed;
}

namespace record_detail {

// A row read before as a fresh one: texts emptied but keeping their room, every other field
// as it starts, so a million rows do not take a million sets of allocations.
template <class Row>
void clear_for_reuse(Row& row) {
  core::for_each_field<Row>([&row](const auto& f) {
    auto& value = f.of(row);
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::string>) {
      value.clear();
    } else {
      value = std::remove_cvref_t<decltype(value)>{};
    }
  });
}

// "[" (one unit of nesting budget), rows in either form, "]": `on_open()` once the bracket has
// opened, then `on_row(row)` with each row read whole. Either returning false ends the read.
template <class Row, class OnOpen, class OnRow>
bool read_rows(JsonCursor& cur, const RecordDescription<Row>& row, OnOpen&& on_open, OnRow&& on_row) {
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing a value");
  if (b != '[') return fail_invalid_type(cur, "a sequence");
  if (!cur.enter_nesting()) return false;
  cur.advance();
  bool read = on_open();
  Row element{};
  for (bool first = true; read; first = false) {
    const int c = cur.skip_white_space();
    if (c == JsonCursor::kEnd) {
      read = cur.fail_next("EOF while parsing a list");
      break;
    }
    if (c == ']') break;
    if (!next_element(cur, first)) {
      read = false;
      break;
    }
    if (!first) clear_for_reuse(element);
    if (!read_record(cur, row, element) || !on_row(element)) read = false;
  }
  cur.leave_nesting();
  return read && close_array(cur, true);
}

}  // namespace record_detail

template <class Row>
bool read_list(JsonCursor& cur, const RecordDescription<Row>& row, std::vector<Row>& out) {
  out.clear();
  const bool read = record_detail::read_rows(
      cur, row, [] { return true; },
      [&out](Row& element) {
        out.push_back(std::move(element));
        return true;
      });
  if (!read) {
    out.clear();
    out.shrink_to_fit();
  }
  return read;
}

template <class Row>
bool read_row_stream(JsonCursor& cur, const RecordDescription<Row>& row, RowStream<Row>& out) {
  const bool read = record_detail::read_rows(
      cur, row, [&out] { return !out.on_begin || out.on_begin(); },
      [&out](Row& element) { return !out.on_row || out.on_row(element); });
  return read && (!out.on_end || out.on_end());
}

// A whole document: one record from the start of the input, then nothing but whitespace.
template <core::Described Record>
Result<Record> read_document(std::string_view input, InputKind kind) {
  JsonCursor cur(input, kind);
  Record out{};
  if (read_record(cur, description_of<Record>(), out)) {
    if (cur.skip_white_space() == JsonCursor::kEnd) return out;
    cur.fail_next("trailing characters");
  }
  return fail(cur.fault_text());
}

// read_document into `out`, for a record that holds row streams: true once the whole input has
// been read, false when a hook stopped the read (the hook knows why), and the fault text as
// read_document gives it otherwise.
template <core::Described Record>
Result<bool> read_streamed_document(std::string_view input, InputKind kind, Record& out) {
  JsonCursor cur(input, kind);
  if (read_record(cur, description_of<Record>(), out)) {
    if (cur.skip_white_space() == JsonCursor::kEnd) return true;
    cur.fail_next("trailing characters");
  }
  if (!cur.has_fault()) return false;
  return fail(cur.fault_text());
}

}  // namespace awf::json
