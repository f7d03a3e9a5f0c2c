#pragma once
// Keeps the planner on the right indexes at church scale: without statistics it takes the
// two-valued status index over the member index.
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

// The statistics row that tells the planner the status index has two values when ANALYZE had
// no gifts to learn it from.
inline constexpr const char* kAssumedStatusStatistics = "1000000 500000";

// Whether the file has a sqlite_stat1 table at all.
Result<bool> planner_statistics_exist(Connection& conn);

// True when the file has no statistics, lacks the status index's row, holds an index added since
// its table was counted, or holds a table whose row count is more than four times, or less than
// a quarter of, what its statistics record (nothing recorded counts as 0, so any row in a table
// without statistics makes them stale).
Result<bool> planner_statistics_stale(Connection& conn);

// When the statistics are stale (or the probe fails): a bounded ANALYZE, plus the assumed
// status row when ANALYZE wrote none. Otherwise writes nothing, so a start or an import that
// changed little leaves the file's bytes alone. Run outside any transaction.
Status refresh_planner_statistics(Connection& conn);

// Makes the connection read sqlite_stat1 again, as after statistics rows were written by hand.
Status reload_planner_statistics(Connection& conn);

}  // namespace awf::db
