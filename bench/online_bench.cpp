// The web-edition import of a 100k-gift file beside the sqlite3 shell writing the same rows
// from the same file in one transaction.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "support/bench_data.hpp"
#include "support/sqlite_cli.hpp"

namespace {

using namespace awf::bench;

// Every page call after the first preview of a file already imported uses replace mode.
void BM_import_online_backup(benchmark::State& st) {
  // Works on a copy named for this benchmark, because every call runs a replace-mode import that
  // rewrites its rows.
  auto state = open_copy("online_import");
  const nlohmann::json args = {{"backup_json", online_data().text}, {"replace", true}};
  const std::string request = request_text("import_online_backup", args);
  for (auto _ : st) benchmark::DoNotOptimize(answer(*state, request));
}

void BM_preview_online_import(benchmark::State& st) {
  auto state = open_church();
  const nlohmann::json args = {{"backup_json", online_data().text}};
  const std::string request = request_text("preview_online_import", args);
  for (auto _ : st) benchmark::DoNotOptimize(answer(*state, request));
}

// Maps the online file's camelCase keys onto the local columns in one transaction. Every
// created_at and updated_at value gets the fixed ts text. The doc table here holds the top-level
// keys of the file itself.
std::string cli_online_script() {
  const std::string ts = "'2026-03-01T10:00:00.123+00:00'";
  std::string s = "PRAGMA foreign_keys = ON;\nBEGIN DEFERRED;\n";
  s += "CREATE TEMP TABLE doc AS SELECT key, value FROM json_each(readfile(" + sql_quote(online_data().file.string()) +
       "));\n";
  auto rows = [](const char* key) {
    return std::string(" FROM json_each((SELECT value FROM doc WHERE key = '") + key + "'))";
  };
  // Rows are deleted children first under foreign_keys ON, so no delete leaves a dangling
  // reference; funds are not cleared.
  s += "DELETE FROM contribution_audit; DELETE FROM contributions; DELETE FROM pledges;\n"
       "DELETE FROM members; DELETE FROM households;\n";
  s += "INSERT OR REPLACE INTO households (id, name, created_at, updated_at) SELECT value->>'id', "
       "COALESCE(value->>'name', 'Household'), " +
       ts + ", " + ts + rows("households") + ";\n";
  // json_type returns 'false' only for a JSON false, so a missing or null active field gives 1:
  // {"active":false} gives 0, while {} gives NULL IS NOT 'false', which is 1.
  s += "INSERT OR REPLACE INTO members (id, household_id, first_name, last_name, email, phone, active, created_at, "
       "updated_at) SELECT value->>'id', value->>'householdId', COALESCE(value->>'firstName', ''), "
       "COALESCE(value->>'lastName', ''), value->>'email', value->>'phone', "
       "json_type(value, '$.active') IS NOT 'false', " +
       ts + ", " + ts + rows("people") + ";\n";
  // sort_order takes the array index, so the third fund in the file gets 2. Existing funds are
  // left as they are.
  s += "INSERT OR IGNORE INTO funds (id, name, sort_order) SELECT value->>'id', COALESCE(value->>'name', 'Fund'), key" +
       rows("funds") + ";\n";
  // Maps a giving category id to its fund id for the gift and pledge inserts that follow.
  s += "CREATE TEMP TABLE category AS SELECT value->>'id' AS id, value->>'fundId' AS fund_id" +
       rows("givingCategories") + ";\n";
  // Flattens each batch's contributions array. A gift's fund is its own fundId, else its
  // category's fund, else 'fund_offering'. Its date is the first 10 characters of the batch date,
  // and gifts whose amountCents is not above 0 are skipped.
  s += "INSERT OR REPLACE INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, "
       "memo, status, created_at, updated_at) SELECT g.value->>'id', g.value->>'personId', "
       "COALESCE(g.value->>'fundId', (SELECT fund_id FROM category WHERE id = g.value->>'categoryId'), "
       "'fund_offering'), NULL, g.value->>'amountCents', substr(b.value->>'date', 1, 10), "
       "COALESCE(g.value->>'type', 'OTHER'), g.value->>'memo', 'POSTED', " +
       ts + ", " + ts +
       " FROM json_each((SELECT value FROM doc WHERE key = 'contributionBatches')) b, "
       "json_each(b.value, '$.contributions') g WHERE g.value->>'amountCents' > 0;\n";
  // Notes that are missing or empty both become 'Imported pledge', because NULLIF turns '' into
  // NULL.
  s += "INSERT OR REPLACE INTO pledges (id, member_id, fund_id, label, target_cents, start_date, end_date, "
       "created_at, updated_at) SELECT value->>'id', value->>'personId', "
       "COALESCE((SELECT fund_id FROM category WHERE id = value->>'categoryId'), 'fund_offering'), "
       "COALESCE(NULLIF(value->>'notes', ''), 'Imported pledge'), value->>'amountCents', "
       "substr(value->>'startDate', 1, 10), value->>'endDate', " +
       ts + ", " + ts + rows("pledges") + " WHERE value->>'amountCents' > 0;\n";
  s += "SELECT COALESCE(SUM(amount_cents),0) FROM contributions WHERE status='POSTED';\n";
  // A random id is generated on every run, so each iteration adds a new log row instead of
  // replacing an earlier one.
  s += "INSERT OR REPLACE INTO backup_import_log (id, source_kind, source_hash, source_org_id, imported_at, "
       "summary_json) VALUES (lower(hex(randomblob(16))), 'online-json', 'hash', 'org', " +
       ts + ", '{}');\n";
  return s + "COMMIT;\n";
}

// The shell gets its own copy of the database, and the time it measures is reported as manual
// time.
void BM_cli_import_online(benchmark::State& st) {
  const auto db = copy_database("cli_online_import");
  const std::string script = cli_online_script();
  for (auto _ : st) st.SetIterationTime(cli_seconds(db, script));
}

BENCHMARK(BM_import_online_backup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_cli_import_online)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_preview_online_import)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
