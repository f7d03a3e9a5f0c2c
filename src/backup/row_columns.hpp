#pragma once
// A described record (json/record_fields.hpp) as one table row, its fields the columns in field
// order: the export reads result rows into records, the import binds records to ?1..?N.
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "db/connection.hpp"
#include "json/record_fields.hpp"

namespace awf::backup {

// One column of a result row into a field of its kind. A TEXT value that is not UTF-8 (a blob
// cast from outside the program) would make the document unreadable, so it fails like a wrong
// type.
Status read_column(const db::Statement& row, int col, std::string& out);
Status read_column(const db::Statement& row, int col, std::optional<std::string>& out);
Status read_column(const db::Statement& row, int col, std::int64_t& out);
Status read_column(const db::Statement& row, int col, bool& out);

// The current result row as a record; the first column that cannot be read fails the row.
template <json::Described Row>
Result<Row> read_row(const db::Statement& row) {
  Row record;
  Status status;
  json::all_fields<Row>([&](const auto& f, int col) {
    status = read_column(row, col, f.of(record));
    return status.ok();
  });
  if (!status.ok()) return std::move(status).take_error();
  return record;
}

template <json::Described Row>
Status bind_row(db::Statement& stmt, const Row& record) {
  return std::apply([&](const auto&... f) { return stmt.bind_all(f.of(record)...); }, json::kRecordFields<Row>.fields);
}

}  // namespace awf::backup
