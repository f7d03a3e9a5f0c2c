#pragma once
// A described record (core/record_fields.hpp) as one result or parameter row, its fields the
// columns in field order: the lists and reports read their rows into view records, the export
// reads table rows into backup records, the import binds records to ?1..?N.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/record_fields.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

// How a TEXT column is taken. A backup document must be readable again, so its rows refuse a
// TEXT value that is not UTF-8 (a blob cast from outside the program) like a wrong type; a
// reply takes it as stored and its dump replaces the bytes.
enum class TextCheck { kAsStored, kUtf8 };

// One column of a result row into a field of its kind.
Status read_column(const Statement& row, int col, std::string& out, TextCheck check);
Status read_column(const Statement& row, int col, std::optional<std::string>& out, TextCheck check);
Status read_column(const Statement& row, int col, std::int64_t& out, TextCheck check);
Status read_column(const Statement& row, int col, bool& out, TextCheck check);

// The current result row as a record's first `columns` fields, the later ones (worked out from
// them by the caller) left as constructed. The first column that cannot be read fails the row.
template <core::Described Row, TextCheck kCheck = TextCheck::kAsStored>
Result<Row> read_first_columns(const Statement& row, std::size_t columns) {
  Row record{};
  Status status;
  core::all_fields<Row>([&](const auto& f, int col) {
    if (static_cast<std::size_t>(col) >= columns) return true;
    status = read_column(row, col, f.of(record), kCheck);
    return status.ok();
  });
  if (!status.ok()) return std::move(status).take_error();
  return record;
}

// The current result row as a record, one column per field.
template <core::Described Row, TextCheck kCheck = TextCheck::kAsStored>
Result<Row> read_row(const Statement& row) {
  return read_first_columns<Row, kCheck>(row, core::kFieldCount<Row>);
}

template <core::Described Row>
Status bind_row(Statement& stmt, const Row& record) {
  return std::apply([&](const auto&... f) { return stmt.bind_all(f.of(record)...); }, core::kRecordFields<Row>.fields);
}

namespace detail {
inline BorrowedText borrowed(const std::string& text) { return {text}; }
inline std::optional<BorrowedText> borrowed(const std::optional<std::string>& text) {
  return text ? std::optional<BorrowedText>(BorrowedText{*text}) : std::nullopt;
}
template <class T>
const T& borrowed(const T& value) {
  return value;
}
}  // namespace detail

// As bind_row, with the record's texts bound where they stand: `record` stays unchanged until
// the statement has run.
template <core::Described Row>
Status bind_row_in_place(Statement& stmt, const Row& record) {
  return std::apply([&](const auto&... f) { return stmt.bind_all(detail::borrowed(f.of(record))...); },
                    core::kRecordFields<Row>.fields);
}

}  // namespace awf::db
