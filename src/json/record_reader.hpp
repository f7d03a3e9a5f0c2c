#pragma once
// The strict JSON reader's entry: records read straight from the input into their structs, with
// no document tree in between. A record is described by data - its fields' names, required
// flags and readers, the text naming the expected kind and the length text - and read in either
// form: an object with keys (unknown keys skipped) or an array of every field in field order.
// Values go straight into the record; lists grow as their rows arrive.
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

#include "core/result.hpp"
#include "json/cursor.hpp"
#include "json/skip.hpp"
#include "json/strings.hpp"
#include "json/value_names.hpp"
#include "json/values.hpp"

namespace awf::json {

enum class FieldKind { Text, OptionalText, Int64, UInt32, Boolean, List, Record };

template <class Record>
struct FieldDescription {
  std::string_view name;
  FieldKind kind;
  bool required;
  // Reads the field's value at the cursor into its member of the record.
  bool (*read)(JsonCursor&, Record&);
};

template <class Record>
struct RecordDescription {
  std::string_view expected;     // "struct HouseholdRow"
  std::string_view length_text;  // "struct HouseholdRow with 4 elements"
  std::span<const FieldDescription<Record>> fields;
};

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

namespace record_detail {

template <class T>
struct MemberOf;
template <class Record, class T>
struct MemberOf<T Record::*> {
  using record = Record;
  using type = T;
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
constexpr FieldKind kind_of() {
  if constexpr (std::is_same_v<T, std::string>) return FieldKind::Text;
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return FieldKind::OptionalText;
  else if constexpr (std::is_same_v<T, std::int64_t>) return FieldKind::Int64;
  else if constexpr (std::is_same_v<T, std::uint32_t>) return FieldKind::UInt32;
  else if constexpr (std::is_same_v<T, bool>) return FieldKind::Boolean;
  else if constexpr (IsVector<T>::value) return FieldKind::List;
  else return FieldKind::Record;
}

template <auto Member>
bool read_scalar(JsonCursor& cur, typename MemberOf<decltype(Member)>::record& out) {
  return read_value(cur, out.*Member);
}

template <auto Member, const auto& Nested>
bool read_nested(JsonCursor& cur, typename MemberOf<decltype(Member)>::record& out) {
  if constexpr (IsVector<typename MemberOf<decltype(Member)>::type>::value) {
    return read_list(cur, Nested, out.*Member);
  } else {
    return read_record(cur, Nested, out.*Member);
  }
}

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
      return cur.fail_unplaced(fmt::format("invalid length {}, expected {}", i, record.length_text));
    }
    if (!record_detail::next_element(cur, i == 0)) return false;
    if (!record.fields[i].read(cur, out)) return false;
  }
  return true;
}

}  // namespace record_detail

// A field description whose kind follows from the member's type (text, optional text, i64,
// u32, boolean); only optional text is not required.
template <auto Member>
constexpr auto field(std::string_view name) {
  using Traits = record_detail::MemberOf<decltype(Member)>;
  constexpr FieldKind kind = record_detail::kind_of<typename Traits::type>();
  static_assert(kind != FieldKind::List && kind != FieldKind::Record, "use nested_field");
  return FieldDescription<typename Traits::record>{name, kind, kind != FieldKind::OptionalText,
                                                   &record_detail::read_scalar<Member>};
}

// A list of rows or a nested record, read by the description of its element or record.
template <auto Member, const auto& Nested>
constexpr auto nested_field(std::string_view name) {
  using Traits = record_detail::MemberOf<decltype(Member)>;
  constexpr FieldKind kind = record_detail::kind_of<typename Traits::type>();
  static_assert(kind == FieldKind::List || kind == FieldKind::Record, "use field");
  return FieldDescription<typename Traits::record>{name, kind, true, &record_detail::read_nested<Member, Nested>};
}

template <class Record, std::size_t N>
constexpr RecordDescription<Record> describe_record(std::string_view expected, std::string_view length_text,
                                                    const std::array<FieldDescription<Record>, N>& fields) {
  static_assert(N <= 64, "fields seen are kept in one 64-bit mask");
  return {expected, length_text, fields};
}

template <class Record>
bool read_record(JsonCursor& cur, const RecordDescription<Record>& record, Record& out) {
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing a value");
  if (b != '[' && b != '{') return fail_invalid_type(cur, record.expected);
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

template <class Row>
bool read_list(JsonCursor& cur, const RecordDescription<Row>& row, std::vector<Row>& out) {
  out.clear();
  const int b = cur.skip_white_space();
  if (b == JsonCursor::kEnd) return cur.fail_next("EOF while parsing a value");
  if (b != '[') return fail_invalid_type(cur, "a sequence");
  if (!cur.enter_nesting()) return false;
  cur.advance();
  bool read = true;
  for (bool first = true;; first = false) {
    const int c = cur.skip_white_space();
    if (c == JsonCursor::kEnd) {
      read = cur.fail_next("EOF while parsing a list");
      break;
    }
    if (c == ']') break;
    if (!record_detail::next_element(cur, first)) {
      read = false;
      break;
    }
    Row element{};
    if (!read_record(cur, row, element)) {
      read = false;
      break;
    }
    out.push_back(std::move(element));
  }
  cur.leave_nesting();
  if (!read) {
    out.clear();
    out.shrink_to_fit();
    return false;
  }
  return record_detail::close_array(cur, true);
}

// A whole document: one record from the start of the input, then nothing but whitespace.
template <class Record>
Result<Record> read_document(std::string_view input, InputKind kind, const RecordDescription<Record>& record) {
  JsonCursor cur(input, kind);
  Record out{};
  if (read_record(cur, record, out)) {
    if (cur.skip_white_space() == JsonCursor::kEnd) return out;
    cur.fail_next("trailing characters");
  }
  return fail(cur.fault_text());
}

}  // namespace awf::json
