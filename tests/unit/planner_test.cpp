#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace awf::testing {
namespace {

// Child columns of single-column foreign keys that no index leads with.
constexpr const char* kUnindexedChildKeys = R"SQL(
SELECT group_concat(m.name || '.' || fk."from", ' ')
FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS fk
WHERE m.type = 'table'
  AND NOT EXISTS (
    SELECT 1 FROM pragma_index_list(m.name) AS il, pragma_index_info(il.name) AS ii
    WHERE ii.seqno = 0 AND ii.name = fk."from")
)SQL";

TEST(Planner, EveryForeignKeyChildColumnIsIndexed) {
  TestApp app;
  auto stmt = db::query_row(app.raw_db(), kUnindexedChildKeys);
  ASSERT_TRUE(stmt.ok()) << stmt.error();
  EXPECT_EQ(stmt->column_type(0), SQLITE_NULL) << stmt->text(0).value();
  // The extra indexes add no migration row.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM schema_migrations"), 2);
}

TEST(Planner, StatusIndexIsKnownToHaveTwoValuesOnAFreshFile) {
  TestApp app;
  EXPECT_EQ(app.text("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_contributions_status'"), "1000000 500000");
}

}  // namespace
}  // namespace awf::testing
