/*
 * Reads one result column into a record field of its type. Text columns must also be valid UTF-8,
 * or they fail naming the column's index and name.
 */
#include "backup/row_columns.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/text.hpp"

namespace awf::backup {
namespace {

Status check_utf8(const db::Statement& row, int col, std::string_view value) {
  if (core::is_valid_utf8(value)) return {};
  // SQLite may return no column name, so an empty one is used then.
  const char* name = sqlite3_column_name(row.raw(), col);
  return fail(fmt::format("Invalid UTF-8 text at index: {}, name: {}", col, name ? name : ""));
}

}  // namespace

Status read_column(const db::Statement& row, int col, std::string& out) {
  AWF_TRY_ASSIGN(out, row.text(col));
  return check_utf8(row, col, out);
}

Status read_column(const db::Statement& row, int col, std::optional<std::string>& out) {
  AWF_TRY_ASSIGN(out, row.optional_text(col));
  // A NULL column stays absent and is not checked.
  if (out) return check_utf8(row, col, *out);
  return {};
}

Status read_column(const db::Statement& row, int col, std::int64_t& out) {
  AWF_TRY_ASSIGN(out, row.int64(col));
  return {};
}

Status read_column(const db::Statement& row, int col, bool& out) {
  AWF_TRY_ASSIGN(out, row.boolean(col));
  return {};
}

}  // namespace awf::backup
