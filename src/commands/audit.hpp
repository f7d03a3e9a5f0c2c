#pragma once
// One audit row per recorded, corrected or voided gift, written inside the caller's open
// transaction under the database lock the caller holds.
#include <string>

#include "commands/audit_detail.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::commands {

inline constexpr const char* kActionCreate = "CREATE";
inline constexpr const char* kActionCorrect = "CORRECT";
inline constexpr const char* kActionVoid = "VOID";

Status write_audit(db::Connection& conn, const core::Clock& clock, const std::string& contribution_id,
                   const std::string& action, const std::string& actor, const AuditDetail& detail);

}  // namespace awf::commands
