#pragma once
// A list field whose rows are handed on one at a time as they are read instead of kept, so a
// list of any length is read in the memory of one row. The reader (record_reader.hpp) calls the
// hooks that are set; any that returns false stops the read there, with no fault of the input.
#include <functional>

namespace awf::json {

template <class Row>
struct RowStream {
  using row_type = Row;
  std::function<bool()> on_begin;    // the list has opened, before its first row
  std::function<bool(Row&)> on_row;  // one row, read whole; dropped after the call
  std::function<bool()> on_end;      // the list has closed
};

template <class T>
inline constexpr bool kIsRowStream = false;
template <class Row>
inline constexpr bool kIsRowStream<RowStream<Row>> = true;

}  // namespace awf::json
