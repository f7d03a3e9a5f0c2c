#pragma once
// One member's gifts of one calendar year, voided ones listed too; only POSTED ones count.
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

struct StatementLine {
  std::string gift_date;
  std::string fund_name;
  std::int64_t amount_cents = 0;
  std::string method;
  std::string status;
};
// The lines query's columns and the reply's keys, in this order.
constexpr auto record_fields(std::type_identity<StatementLine>) {
  using L = StatementLine;
  return core::describe<L>("StatementLine", core::field<&L::gift_date>("gift_date"),
                           core::field<&L::fund_name>("fund_name"), core::field<&L::amount_cents>("amount_cents"),
                           core::field<&L::method>("method"), core::field<&L::status>("status"));
}

struct MemberStatement {
  std::string member_id;
  std::string member_name;
  std::int32_t year = 0;
  std::vector<StatementLine> lines;
  std::int64_t total_cents = 0;
};
constexpr auto record_fields(std::type_identity<MemberStatement>) {
  using S = MemberStatement;
  return core::describe<S>("MemberStatement", core::field<&S::member_id>("member_id"),
                           core::field<&S::member_name>("member_name"), core::field<&S::year>("year"),
                           core::field<&S::lines>("lines"), core::field<&S::total_cents>("total_cents"));
}

// "First Last" from the prepared name statement; no row, NULL or any error is a failure.
Result<std::string> query_member_name(db::Statement& name_statement, const std::string& member_id);
Result<MemberStatement> query_member_statement(db::Connection& conn, const std::string& member_id, std::int32_t year);
Result<MemberStatement> member_statement(AppState& state, const std::string& member_id, std::int32_t year);

}  // namespace awf::reports
