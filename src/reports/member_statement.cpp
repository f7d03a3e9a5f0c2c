/*
 * Builds one member's yearly statement: the name is looked up first, then every gift of that
 * calendar year is listed by date and the POSTED ones are totalled with overflow checking. Both
 * queries run under a single hold of the database lock.
 */
#include "reports/member_statement.hpp"

#include "db/row_columns.hpp"
#include "db/rows.hpp"
#include "reports/checked_sum.hpp"

namespace awf::reports {
namespace {

constexpr const char* kMemberName = "SELECT first_name || ' ' || last_name FROM members WHERE id = ?1";
constexpr const char* kStatementLines =
    "SELECT c.gift_date, f.name, c.amount_cents, c.method, c.status\n"
    "             FROM contributions c\n"
    "             JOIN funds f ON f.id = c.fund_id\n"
    "             WHERE c.member_id = ?1 AND c.gift_date >= ?2 AND c.gift_date <= ?3\n"
    "             ORDER BY c.gift_date";

constexpr const char* kMemberNotFoundText = "Member not found.";
constexpr const char* kPostedStatus = "POSTED";

}  // namespace

Result<std::string> query_member_name(db::Statement& name_statement, const std::string& member_id) {
  AWF_TRY(name_statement.bind_all(member_id));
  AWF_TRY_ASSIGN(const bool has_row, name_statement.step());
  // A member id that matches nothing yields no row, reported with the no-rows text.
  if (!has_row) return fail(db::kNoRowsText);
  return name_statement.text(0);
}

Result<MemberStatement> query_member_statement(db::Connection& conn, const std::string& member_id, std::int32_t year) {
  std::string member_name;
  {
    auto name_statement = conn.prepare(kMemberName);
    // A failure to prepare the name query or to read a name reaches the caller only as the member
    // not being found.
    if (!name_statement) return fail(kMemberNotFoundText);
    auto name = query_member_name(*name_statement, member_id);
    if (!name) return fail(kMemberNotFoundText);
    member_name = std::move(name).value();
  }

  // Plain decimal year, so 999 gives "999-01-01" and -44 gives "-44-01-01".
  const std::string year_text = std::to_string(year);
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(kStatementLines));
  // For 2024 the range is "2024-01-01" to "2024-12-31", compared as text and inclusive at both
  // ends.
  AWF_TRY(stmt.bind_all(member_id, year_text + "-01-01", year_text + "-12-31"));
  MemberStatement statement{member_id, std::move(member_name), year, {}, 0};
  AWF_TRY_ASSIGN(statement.lines, db::collect_rows(stmt, &db::read_row<StatementLine>));
  for (const StatementLine& line : statement.lines) {
    // Lines of any other status stay in the list but add nothing: a POSTED 500 and a non-POSTED
    // 300 give a total of 500.
    if (line.status == kPostedStatus) AWF_TRY(add_cents(statement.total_cents, line.amount_cents));
  }
  return statement;
}

Result<MemberStatement> member_statement(AppState& state, const std::string& member_id, std::int32_t year) {
  // One hold of the lock for the name and the lines, so both see the same data.
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return query_member_statement(*db, member_id, year);
}

}  // namespace awf::reports
