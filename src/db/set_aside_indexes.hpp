#pragma once
// A bulk write that fills a large part of a table runs faster without the table's secondary
// indexes: each row would otherwise go into every index at a random place, and once the
// indexes outgrow the page cache that costs most of an import at a million gifts. Set aside,
// they are dropped while the rows go in and then created again from their own SQL, each in one
// sorted pass, with their planner statistics rows put back. Everything happens inside the
// caller's transaction, so a write that fails rolls the indexes back with the rows.
//
// The primary key's and UNIQUE indexes are never set aside: they enforce the rows' identity.
// A table's indexes serve the foreign-key checks of its parents' deletes, so a caller sets a
// table aside only while none of its parents is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

class SetAsideIndexes {
 public:
  // Below this many rows written or deleted every index stays in the page cache and the
  // rebuild would save nothing.
  static constexpr std::int64_t kMinRows = 10'000;

  explicit SetAsideIndexes(Connection& conn) : conn_(conn) {}
  SetAsideIndexes(const SetAsideIndexes&) = delete;
  SetAsideIndexes& operator=(const SetAsideIndexes&) = delete;

  // Sets the table's indexes aside when the write deletes or adds at least kMinRows of its
  // rows and at least a quarter of the rows it will hold: then one rebuild costs less than
  // keeping every index up to date row by row.
  Status set_aside_for(std::string_view table, std::int64_t rows_changed, std::int64_t rows_after);
  // The rule above for a write of `incoming` rows that adds to what the table holds...
  Status set_aside_for_write(std::string_view table, std::int64_t incoming);
  // ...and for one that first deletes every row the table holds.
  Status set_aside_for_replace(std::string_view table, std::int64_t incoming);
  // Drops the table's secondary indexes, keeping their SQL and statistics; nothing for a table
  // already set aside.
  Status set_aside(std::string_view table);
  // Creates the table's indexes again and puts their statistics rows back; nothing for a table
  // not set aside.
  Status restore(std::string_view table);
  // Every table still set aside; before the caller reads through the indexes or commits.
  Status restore_all();

  // Whether any index was rebuilt: the connection's planner then has to reload its statistics
  // once the transaction has ended.
  bool rebuilt_any() const { return rebuilt_any_; }

 private:
  struct SavedIndex {
    std::string name;
    std::string sql;
    std::vector<std::string> statistics;  // the index's sqlite_stat1 stat texts
  };
  struct SavedTable {
    std::string table;
    std::vector<SavedIndex> indexes;
  };

  Connection& conn_;
  std::vector<SavedTable> tables_;
  bool rebuilt_any_ = false;
};

}  // namespace awf::db
