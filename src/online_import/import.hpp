#pragma once
// Importing a web-edition backup in one transaction, logged by source hash, with the file's
// contribution total reconciled against the database's.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "core/clock.hpp"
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

void to_json(nlohmann::ordered_json& j, const OnlineImportResult& r);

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
