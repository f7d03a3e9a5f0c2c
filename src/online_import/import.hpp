#pragma once
// Importing a web-edition backup in one transaction, logged by source hash, with the file's
// contribution total reconciled against the database's.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/app_state.hpp"
#include "core/clock.hpp"
#include "core/record_value.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::online_import {

struct OnlineImportResult {
  std::int64_t imported_households = 0;
  std::int64_t imported_people = 0;
  std::int64_t imported_contributions = 0;
  std::int64_t imported_pledges = 0;
  std::int64_t actual_contribution_total_cents = 0;
  std::int64_t expected_contribution_total_cents = 0;
  bool totals_match = false;
  std::vector<std::string> unsupported_fields;
};

constexpr auto record_fields(std::type_identity<OnlineImportResult>) {
  using R = OnlineImportResult;
  return core::describe<R>("OnlineImportResult", core::field<&R::imported_households>("imported_households"),
                           core::field<&R::imported_people>("imported_people"),
                           core::field<&R::imported_contributions>("imported_contributions"),
                           core::field<&R::imported_pledges>("imported_pledges"),
                           core::field<&R::actual_contribution_total_cents>("actual_contribution_total_cents"),
                           core::field<&R::expected_contribution_total_cents>("expected_contribution_total_cents"),
                           core::field<&R::totals_match>("totals_match"),
                           core::field<&R::unsupported_fields>("unsupported_fields"));
}

inline constexpr const char* kAlreadyImportedText =
    "This Online backup was already imported. Use replace mode to import again.";

// Sum of all POSTED gifts in the database.
Result<std::int64_t> posted_contribution_total(db::Connection& conn);

// The caller holds the database lock and has passed the session gate.
Result<OnlineImportResult> import_online_backup_json(db::Connection& conn, std::string_view text, bool replace,
                                                     const core::Clock& clock);

// The session gate, then the import under the database lock.
Result<OnlineImportResult> import_online_backup(AppState& state, const std::string& backup_json, bool replace);

}  // namespace awf::online_import
