#include "online_import/preview.hpp"

#include "core/sha256.hpp"
#include "online_import/online_file.hpp"

namespace awf::online_import {
namespace {

using nlohmann::json;

Result<bool> was_imported(db::Connection& conn, const std::string& source_hash) {
  AWF_TRY_ASSIGN(db::Statement stmt, conn.prepare("SELECT 1 FROM backup_import_log WHERE source_hash = ?1"));
  AWF_TRY(stmt.bind_all(source_hash));
  return stmt.step();
}

std::int64_t element_count(const json& root, const char* key) {
  return static_cast<std::int64_t>(array_field(root, key).size());
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const OnlineImportPreview& p) {
  j = nlohmann::ordered_json::object();
  j["church_name"] = p.church_name;
  j["source_org_id"] = p.source_org_id;
  j["source_hash"] = p.source_hash;
  j["duplicate"] = p.duplicate;
  j["households"] = p.households;
  j["people"] = p.people;
  j["funds"] = p.funds;
  j["contributions"] = p.contributions;
  j["pledges"] = p.pledges;
  j["unsupported_fields"] = p.unsupported_fields;
  j["expected_contribution_total_cents"] = p.expected_contribution_total_cents;
}

std::vector<std::string> present_section_keys(std::span<const std::string_view> names, const json& object) {
  std::vector<std::string> present;
  if (!object.is_object()) return present;
  for (const std::string_view name : names) {
    if (object.contains(std::string(name))) present.emplace_back(name);
  }
  return present;
}

Result<OnlineImportPreview> preview_online_backup_json(db::Connection& conn, std::string_view text) {
  AWF_TRY_ASSIGN(const json root, parse_online_text(text));
  return preview_parsed_backup(conn, text, root);
}

Result<OnlineImportPreview> preview_parsed_backup(db::Connection& conn, std::string_view text, const json& root) {
  const std::string* org_id = string_field(root, "id");
  if (!org_id) return fail("Missing organization id.");
  const std::string* name = string_field(root, "name");
  if (!name) return fail("Missing organization name.");

  OnlineImportPreview preview;
  preview.church_name = *name;
  preview.source_org_id = *org_id;
  preview.source_hash = core::sha256_hex(text);
  AWF_TRY_ASSIGN(preview.duplicate, was_imported(conn, preview.source_hash));
  preview.households = element_count(root, "households");
  preview.people = element_count(root, "people");
  preview.funds = element_count(root, "funds");

  // The file's own total wraps like the web edition's 64-bit sum; unsigned arithmetic keeps that defined.
  std::uint64_t total = 0;
  for (const json& batch : array_field(root, "contributionBatches")) {
    const json::array_t& gifts = array_field(batch, "contributions");
    preview.contributions += static_cast<std::int64_t>(gifts.size());
    for (const json& gift : gifts) {
      if (const auto amount = integer_amount_field(gift, "amountCents")) total += static_cast<std::uint64_t>(*amount);
    }
  }
  preview.expected_contribution_total_cents = static_cast<std::int64_t>(total);
  preview.pledges = element_count(root, "pledges");
  preview.unsupported_fields = present_section_keys(kUnsupportedSections, root);
  return preview;
}

Result<OnlineImportPreview> preview_online_import(AppState& state, const std::string& backup_json) {
  AWF_TRY_ASSIGN(auto db, state.lock_db());
  return preview_online_backup_json(*db, backup_json);
}

}  // namespace awf::online_import
