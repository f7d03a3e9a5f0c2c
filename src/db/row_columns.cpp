/*
 * Reads one column of a result row into a string, optional string, 64-bit integer or bool field.
 * Text is checked as UTF-8 only when asked, and a failed check names the column by its index and
 * result name.
 */
#include "db/row_columns.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include "core/text.hpp"

namespace awf::db {
namespace {

Status check_text(const Statement& row, int col, std::string_view value, TextCheck check) {
  // kAsStored skips the UTF-8 scan entirely, so replies take any stored bytes.
  if (check == TextCheck::kAsStored || core::is_valid_utf8(value)) return {};
  const char* name = sqlite3_column_name(row.raw(), col);
  return fail(fmt::format("Invalid UTF-8 text at index: {}, name: {}", col, name ? name : ""));
}

}  // namespace

Status read_column(const Statement& row, int col, std::string& out, TextCheck check) {
  AWF_TRY_ASSIGN(out, row.text(col));
  return check_text(row, col, out, check);
}

Status read_column(const Statement& row, int col, std::optional<std::string>& out, TextCheck check) {
  AWF_TRY_ASSIGN(out, row.optional_text(col));
  // When optional_text yields no value, nothing is checked and the read succeeds.
  if (out) return check_text(row, col, *out, check);
  return {};
}

Status read_column(const Statement& row, int col, std::int64_t& out, TextCheck) {
  AWF_TRY_ASSIGN(out, row.int64(col));
  return {};
}

Status read_column(const Statement& row, int col, bool& out, TextCheck) {
  AWF_TRY_ASSIGN(out, row.boolean(col));
  return {};
}

}  // namespace awf::db
