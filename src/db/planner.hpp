#pragma once
// Keeps the planner on the right indexes at church scale. The schema's foreign keys have no
// index on their child columns, so every pledge balance and every delete of a parent row
// (including each INSERT OR REPLACE of an import) would scan the child table; and without
// statistics the planner takes the two-valued status index over the member index.
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

// CREATE INDEX IF NOT EXISTS for every foreign-key child column and for the member and gift
// lists; no migration row. Returns the first failure after trying them all.
Status ensure_child_key_indexes(Connection& conn);

// A bounded ANALYZE, plus a fixed statistics row that tells the planner the status index has
// two values when ANALYZE had no rows to learn it from. Run outside any transaction.
Status refresh_planner_statistics(Connection& conn);

}  // namespace awf::db
