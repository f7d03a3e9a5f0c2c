/*
 * Inserts one contribution_audit row with a fresh UUID v4 id, the detail's compact text and the
 * clock's current time in RFC 3339. A failure to make the id or to run the insert returns its
 * error.
 */
#include "commands/audit.hpp"

#include "core/random.hpp"
#include "core/timestamp.hpp"

namespace awf::commands {
namespace {

constexpr const char* kInsertAudit =
    "INSERT INTO contribution_audit (id, contribution_id, action, actor, detail_json, created_at)\n"
    "         VALUES (?1,?2,?3,?4,?5,?6)";

}  // namespace

Status write_audit(db::Connection& conn, const core::Clock& clock, const std::string& contribution_id,
                   const std::string& action, const std::string& actor, const AuditDetail& detail) {
  AWF_TRY_ASSIGN(const std::string id, core::new_uuid_v4());
  const std::string detail_json = detail.compact_text();
  const std::string created_at = core::now_rfc3339(clock);
  // The six values bind to ?1 through ?6 in the column order of kInsertAudit.
  AWF_TRY(db::execute(conn, kInsertAudit, id, contribution_id, action, actor, detail_json, created_at));
  return {};
}

}  // namespace awf::commands
