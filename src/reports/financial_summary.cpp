/*
 * Builds the per-fund giving report: one query lists every fund with its posted total for the
 * range, and the grand total is then summed here with overflow checking. financial_summary holds
 * the database lock for the whole read.
 */
#include "reports/financial_summary.hpp"

#include "db/row_columns.hpp"
#include "db/rows.hpp"
#include "reports/checked_sum.hpp"

namespace awf::reports {

// The status and range tests sit in the join so that funds without gifts still give a row.
const char* const kFundTotals =
    "SELECT f.id, f.name, COALESCE(SUM(c.amount_cents), 0)\n"
    "             FROM funds f\n"
    "             LEFT JOIN contributions c ON c.fund_id = f.id\n"
    "               AND c.status = 'POSTED' AND c.gift_date >= ?1 AND c.gift_date <= ?2\n"
    "             GROUP BY f.id\n"
    "             ORDER BY f.sort_order";

Result<FinancialSummary> query_financial_summary(db::Connection& conn, const std::string& from_date,
                                                 const std::string& to_date) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare(kFundTotals));
  AWF_TRY(stmt.bind_all(from_date, to_date));
  FinancialSummary summary{from_date, to_date, {}, 0};
  AWF_TRY_ASSIGN(summary.fund_totals, db::collect_rows(stmt, &db::read_row<FundTotal>));
  // An overflow fails with SQLite's own wording instead of wrapping; a fund with no gifts adds the
  // zero its COALESCE gives.
  for (const FundTotal& total : summary.fund_totals) AWF_TRY(add_cents(summary.grand_total_cents, total.total_cents));
  return summary;
}

Result<FinancialSummary> financial_summary(AppState& state, const std::string& from_date, const std::string& to_date) {
  // The lock is held until db goes out of scope, after the query has returned.
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return query_financial_summary(*db, from_date, to_date);
}

}  // namespace awf::reports
