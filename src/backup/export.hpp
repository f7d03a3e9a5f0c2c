#pragma once
// The plain backup export: every row of the six record tables as one pretty document.
#include <array>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "core/clock.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"
#include "json/string_sink.hpp"

namespace awf::backup {

// The six table queries in document order, shared with the benchmarks' baseline.
extern const std::array<std::string_view, 6> kExportQueries;

// The name written when no church profile exists yet.
inline constexpr const char* kDefaultChurchName = "Church";

// The document of the connection's current contents, stamped with one reading of `clock`,
// written row by row into `sink`. The caller holds the database lock for the whole call.
Status export_backup_to(db::Connection& conn, const std::string& church_name, const core::Clock& clock,
                        json::StringSink& sink);

// The profile's name, or "Church" when no profile exists; the caller holds the database lock.
Result<std::string> read_church_name(db::Connection& conn);

// Command body: the church's name (or the default) and the document into the bridge's sink,
// under the database lock.
Status export_backup(AppState& state, json::StringSink& sink);

}  // namespace awf::backup
