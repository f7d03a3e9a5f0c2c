#pragma once
// Posted giving per fund over an inclusive date range (compared as text), every fund listed.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_state.hpp"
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
void to_json(nlohmann::ordered_json& j, const FundTotal& total);

struct FinancialSummary {
  std::string from_date;
  std::string to_date;
  std::vector<FundTotal> fund_totals;
  std::int64_t grand_total_cents = 0;
};
void to_json(nlohmann::ordered_json& j, const FinancialSummary& summary);

Result<FinancialSummary> query_financial_summary(db::Connection& conn, const std::string& from_date,
                                                 const std::string& to_date);
Result<FinancialSummary> financial_summary(AppState& state, const std::string& from_date, const std::string& to_date);

}  // namespace awf::reports
