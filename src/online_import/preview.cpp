/*
 * Builds an import preview from a read OnlineFile without writing anything. Both a root id and
 * name are required. The SHA-256 of the exact text is looked up in backup_import_log to flag a
 * repeated import. Counts are copied, and unsupported sections are reported once each, in table
 * order.
 */
#include "online_import/preview.hpp"

#include <algorithm>

#include "core/sha256.hpp"

namespace awf::online_import {
namespace {

Result<bool> was_imported(db::Connection& conn, const std::string& source_hash) {
  // A matching row in the log means this exact text was imported before, and the step's result is
  // returned as that answer.
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare("SELECT 1 FROM backup_import_log WHERE source_hash = ?1"));
  AWF_TRY(stmt.bind_all(source_hash));
  return stmt.step();
}

}  // namespace

// Each name is tested once, so repeated keys collapse and the order follows `names`.
std::vector<std::string> present_section_keys(std::span<const std::string_view> names,
                                              std::span<const std::string_view> keys) {
  std::vector<std::string> present;
  for (const std::string_view name : names) {
    if (std::find(keys.begin(), keys.end(), name) != keys.end()) present.emplace_back(name);
  }
  return present;
}

Result<OnlineImportPreview> preview_online_backup_json(db::Connection& conn, std::string_view text) {
  AWF_TRY_ASSIGN(const OnlineFile file, read_online_file(text));
  return preview_read_file(conn, text, file);
}

Result<OnlineImportPreview> preview_read_file(db::Connection& conn, std::string_view text, const OnlineFile& file) {
  if (!file.org_id) return fail("Missing organization id.");
  if (!file.name) return fail("Missing organization name.");

  OnlineImportPreview preview;
  preview.church_name = *file.name;
  preview.source_org_id = *file.org_id;
  // The hash covers every byte, so a change in white space alone gives a new hash and no duplicate
  // flag.
  preview.source_hash = core::sha256_hex(text);
  AWF_TRY_ASSIGN(preview.duplicate, was_imported(conn, preview.source_hash));
  preview.households = file.households;
  preview.people = file.people;
  preview.funds = file.funds;
  preview.contributions = file.contributions;
  // The wrapped unsigned total is reinterpreted as signed, so amounts 100 and -300 show as -200.
  preview.expected_contribution_total_cents = static_cast<std::int64_t>(file.contribution_total);
  preview.pledges = file.pledges;
  preview.unsupported_fields = present_section_keys(kUnsupportedSections, file.unsupported_keys);
  return preview;
}

Result<OnlineImportPreview> preview_online_import(AppState& state, const std::string& backup_json) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return preview_online_backup_json(*db, backup_json);
}

}  // namespace awf::online_import
