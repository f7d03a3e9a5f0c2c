/*
 * Drops a table's non-unique secondary indexes for the length of a large write and creates them
 * again afterwards. set_aside_for_write and set_aside_for_replace count the rows already held and
 * pass the change to set_aside_for's size rule. set_aside lists each index's name and SQL, keeps
 * its planner statistics, drops it and records the table in tables_. restore and restore_all
 * rebuild from that record and set rebuilt_any_.
 */
#include "db/set_aside_indexes.hpp"

#include <algorithm>

#include "db/planner.hpp"

namespace awf::db {
namespace {

// Indexes the schema states itself (the primary key's have no SQL), in the schema's order.
constexpr std::string_view kSecondaryIndexes =
    "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL "
    "AND sql NOT LIKE 'CREATE UNIQUE%' ORDER BY rowid";
constexpr std::string_view kIndexStatistics = "SELECT stat FROM sqlite_stat1 WHERE tbl = ?1 AND idx = ?2";
constexpr std::string_view kInsertStatistics = "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?1, ?2, ?3)";

}  // namespace

Status SetAsideIndexes::set_aside_for(std::string_view table, std::int64_t rows_changed, std::int64_t rows_after) {
  // With 50,000 rows changed and 150,000 after, 50,000 ≥ 10,000 and ≥ 37,500, so the table is set
  // aside. With 20,000 of 200,000, 20,000 < 50,000, so nothing changes.
  if (rows_changed < kMinRows || rows_changed < rows_after / 4) return {};
  return set_aside(table);
}

Status SetAsideIndexes::set_aside_for_write(std::string_view table, std::int64_t incoming) {
  AWF_TRY_ASSIGN(const std::int64_t held, table_row_count(conn_, table));
  return set_aside_for(table, incoming, held + incoming);
}

Status SetAsideIndexes::set_aside_for_replace(std::string_view table, std::int64_t incoming) {
  AWF_TRY_ASSIGN(const std::int64_t held, table_row_count(conn_, table));
  // A replace deletes all held rows and then adds the incoming ones: with 5,000 held and 8,000
  // incoming, 13,000 rows change and 8,000 remain, so the table is set aside.
  return set_aside_for(table, held + incoming, incoming);
}

Status SetAsideIndexes::set_aside(std::string_view table) {
  // A second call would find the indexes already dropped and record an empty list, so a table
  // already set aside is left alone.
  if (std::ranges::any_of(tables_, [&](const SavedTable& t) { return t.table == table; })) return {};
  SavedTable saved{std::string(table), {}};
  {
    // Every index is listed, and the listing statement is released at the closing brace, before
    // any DROP INDEX runs.
    AWF_TRY_ASSIGN(Statement list, conn_.prepare(kSecondaryIndexes));
    AWF_TRY(list.bind_all(table));
    for (;;) {
      AWF_TRY_ASSIGN(const bool has_row, list.step());
      if (!has_row) break;
      SavedIndex index;
      AWF_TRY_ASSIGN(index.name, list.text(0));
      AWF_TRY_ASSIGN(index.sql, list.text(1));
      saved.indexes.push_back(std::move(index));
    }
  }
  // sqlite_stat1 may not exist, and then no statistics are looked up for any index.
  AWF_TRY_ASSIGN(const bool has_statistics, planner_statistics_exist(conn_));
  for (SavedIndex& index : saved.indexes) {
    if (has_statistics) {
      AWF_TRY_ASSIGN(Statement stats, conn_.prepare(kIndexStatistics));
      AWF_TRY(stats.bind_all(table, index.name));
      for (;;) {
        AWF_TRY_ASSIGN(const bool has_row, stats.step());
        if (!has_row) break;
        AWF_TRY_ASSIGN(std::string stat, stats.text(0));
        index.statistics.push_back(std::move(stat));
      }
    }
    // Dropping an index also deletes its statistics rows.
    AWF_TRY(conn_.execute_batch("DROP INDEX " + quoted_identifier(index.name)));
  }
  tables_.push_back(std::move(saved));
  return {};
}

Status SetAsideIndexes::restore(std::string_view table) {
  const auto found = std::ranges::find_if(tables_, [&](const SavedTable& t) { return t.table == table; });
  if (found == tables_.end()) return {};
  const SavedTable saved = std::move(*found);
  tables_.erase(found);
  for (const SavedIndex& index : saved.indexes) {
    AWF_TRY(conn_.execute_batch(index.sql));
    for (const std::string& stat : index.statistics)
      AWF_TRY(execute(conn_, kInsertStatistics, table, index.name, stat));
    rebuilt_any_ = true;
  }
  return {};
}

Status SetAsideIndexes::restore_all() {
  while (!tables_.empty()) AWF_TRY(restore(std::string(tables_.front().table)));
  return {};
}

}  // namespace awf::db
