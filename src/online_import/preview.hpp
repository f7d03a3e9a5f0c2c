#pragma once
// The preview of a web-edition backup: what an import would bring in, written nowhere.
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::online_import {

struct OnlineImportPreview {
  std::string church_name;
  std::string source_org_id;
  std::string source_hash;
  bool duplicate = false;
  std::int64_t households = 0;
  std::int64_t people = 0;
  std::int64_t funds = 0;
  std::int64_t contributions = 0;
  std::int64_t pledges = 0;
  std::vector<std::string> unsupported_fields;
  std::int64_t expected_contribution_total_cents = 0;
};

void to_json(nlohmann::ordered_json& j, const OnlineImportPreview& p);

// Root sections of the web edition that this program does not import, in reporting order.
inline constexpr std::array<std::string_view, 13> kUnsupportedSections = {
    "accounts", "expenses",     "deposits",     "budgets",         "events",
    "services", "teams",        "songs",        "websiteCards",    "websitePages",
    "formResponses", "stripeCustomerId", "stripeSubscriptionId"};

// The names of `names` that are keys of `object` (whatever their value), in the order of `names`.
std::vector<std::string> present_section_keys(std::span<const std::string_view> names, const nlohmann::json& object);

// Parses `text` and previews it; the caller holds the database lock.
Result<OnlineImportPreview> preview_online_backup_json(db::Connection& conn, std::string_view text);

// The preview of an already parsed `root`; `text` is the exact text it came from (for the hash).
Result<OnlineImportPreview> preview_parsed_backup(db::Connection& conn, std::string_view text,
                                                  const nlohmann::json& root);

// The preview under the database lock; no session needed, since nothing is written.
Result<OnlineImportPreview> preview_online_import(AppState& state, const std::string& backup_json);

}  // namespace awf::online_import
