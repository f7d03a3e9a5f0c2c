#pragma once
// Posted giving per fund over an inclusive date range (compared as text), every fund listed.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "app/app_state.hpp"
#include "core/record_value.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::reports {

// The per-fund totals query, shared with the benchmarks' baseline.
extern const char* const kFundTotals;

struct FundTotal {
  std::string fund_id;
  std::string fund_name;
  std::int64_t total_cents = 0;
};
// The totals query's columns and the reply's keys, in this order.
constexpr auto record_fields(std::type_identity<FundTotal>) {
  using F = FundTotal;
  return core::describe<F>("FundTotal", core::field<&F::fund_id>("fund_id"), core::field<&F::fund_name>("fund_name"),
                           core::field<&F::total_cents>("total_cents"));
}

struct FinancialSummary {
  std::string from_date;
  std::string to_date;
  std::vector<FundTotal> fund_totals;
  std::int64_t grand_total_cents = 0;
};
constexpr auto record_fields(std::type_identity<FinancialSummary>) {
  using S = FinancialSummary;
  return core::describe<S>("FinancialSummary", core::field<&S::from_date>("from_date"),
                           core::field<&S::to_date>("to_date"), core::field<&S::fund_totals>("fund_totals"),
                           core::field<&S::grand_total_cents>("grand_total_cents"));
}

Result<FinancialSummary> query_financial_summary(db::Connection& conn, const std::string& from_date,
                                                 const std::string& to_date);
Result<FinancialSummary> financial_summary(AppState& state, const std::string& from_date, const std::string& to_date);

}  // namespace awf::reports
