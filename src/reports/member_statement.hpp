#pragma once
// One member's gifts of one calendar year, voided ones listed too; only POSTED ones count.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::reports {

struct StatementLine {
  std::string gift_date;
  std::string fund_name;
  std::int64_t amount_cents = 0;
  std::string method;
  std::string status;
};
void to_json(nlohmann::ordered_json& j, const StatementLine& line);

struct MemberStatement {
  std::string member_id;
  std::string member_name;
  std::int32_t year = 0;
  std::vector<StatementLine> lines;
  std::int64_t total_cents = 0;
};
void to_json(nlohmann::ordered_json& j, const MemberStatement& statement);

// "First Last" from the prepared name statement; no row, NULL or any error is a failure.
Result<std::string> query_member_name(db::Statement& name_statement, const std::string& member_id);
Result<MemberStatement> query_member_statement(db::Connection& conn, const std::string& member_id, std::int32_t year);
Result<MemberStatement> member_statement(AppState& state, const std::string& member_id, std::int32_t year);

}  // namespace awf::reports
