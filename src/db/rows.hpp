#pragma once
// Reads every row of a prepared, bound statement into records; the first row that cannot be
// read ends the whole read, so callers never see a partial list.
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

template <class ReadRow>
auto collect_rows(Statement& stmt, ReadRow read_row)
    -> Result<std::vector<typename std::invoke_result_t<ReadRow&, const Statement&>::value_type>> {
  using Record = typename std::invoke_result_t<ReadRow&, const Statement&>::value_type;
  std::vector<Record> rows;
  for (;;) {
    AWF_TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) return rows;
    AWF_TRY_ASSIGN(Record row, read_row(stmt));
    rows.push_back(std::move(row));
  }
}

}  // namespace awf::db
