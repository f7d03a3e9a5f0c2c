#pragma once
// The preview of a web-edition backup: what an import would bring in, written nowhere.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/app_state.hpp"
#include "core/record_value.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"
#include "online_import/online_file.hpp"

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

constexpr auto record_fields(std::type_identity<OnlineImportPreview>) {
  using P = OnlineImportPreview;
  return core::describe<P>("OnlineImportPreview", core::field<&P::church_name>("church_name"),
                           core::field<&P::source_org_id>("source_org_id"), core::field<&P::source_hash>("source_hash"),
                           core::field<&P::duplicate>("duplicate"), core::field<&P::households>("households"),
                           core::field<&P::people>("people"), core::field<&P::funds>("funds"),
                           core::field<&P::contributions>("contributions"), core::field<&P::pledges>("pledges"),
                           core::field<&P::unsupported_fields>("unsupported_fields"),
                           core::field<&P::expected_contribution_total_cents>("expected_contribution_total_cents"));
}

// The names of `names` that are among `keys` (the keys an object holds), in the order of `names`.
std::vector<std::string> present_section_keys(std::span<const std::string_view> names,
                                              std::span<const std::string_view> keys);

// Reads `text` and previews it; the caller holds the database lock.
Result<OnlineImportPreview> preview_online_backup_json(db::Connection& conn, std::string_view text);

// The preview of an already read `file`; `text` is the exact text it came from (for the hash).
Result<OnlineImportPreview> preview_read_file(db::Connection& conn, std::string_view text, const OnlineFile& file);

// The preview under the database lock; no session needed, since nothing is written.
Result<OnlineImportPreview> preview_online_import(AppState& state, const std::string& backup_json);

}  // namespace awf::online_import
