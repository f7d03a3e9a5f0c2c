#pragma once
// The statements the measured commands run, taken from the program itself, for the sqlite3
// baselines and the query plans: the baseline must do the same SQL work without the program.
#include "backup/export.hpp"
#include "commands/contribution_lists.hpp"
#include "commands/members.hpp"
#include "reports/financial_summary.hpp"
#include "reports/pledges.hpp"

namespace awf::bench::sql {

inline const auto& kExportTables = backup::kExportQueries;
inline const char* const& kListMembers = commands::kListMembers;
inline const char* const& kPledgeBalances = reports::kPledgeBalances;
inline const char* const& kFundTotals = reports::kFundTotals;
inline const char* const& kGiftList = commands::kListContributions;
inline const char* const& kAuditList = commands::kListAudit;

}  // namespace awf::bench::sql
