// The plain and encrypted backups at church scale, each beside its baseline: the sqlite3 shell
// doing the same SQL work, general JSON parsers on the same document, one bare Argon2id hash.
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "backup/import_check.hpp"
#include "bridge/dispatch.hpp"
#include "common/answers.hpp"
#include "generate_data.hpp"
#include "support/bench_data.hpp"
#include "support/program_sql.hpp"
#include "support/sqlite_cli.hpp"

namespace {

using namespace awf::bench;

constexpr const char* kPassword = "correct horse battery";

void BM_export_backup(benchmark::State& st) {
  auto state = open_church();
  const std::string request = request_text("export_backup", nlohmann::json::object());
  for (auto _ : st) benchmark::DoNotOptimize(answer(*state, request));
}

// The six arrays of the document, each parsed once by the shell's JSON functions and written
// with the import's own statements in one transaction.
std::string cli_import_script(bool replace) {
  std::string s = "PRAGMA foreign_keys = ON;\nBEGIN DEFERRED;\n";
  s += "CREATE TEMP TABLE doc AS SELECT key, value FROM json_each(readfile(" +
       sql_quote(bench_data().backup_file.string()) + "), '$.data');\n";
  if (replace)
    s += "DELETE FROM contribution_audit; DELETE FROM contributions; DELETE FROM pledges;\n"
         "DELETE FROM members; DELETE FROM households;\n";
  auto rows = [](const char* key) {
    return std::string(" FROM json_each((SELECT value FROM doc WHERE key = '") + key + "'));\n";
  };
  s += "INSERT OR REPLACE INTO households (id, name, created_at, updated_at) SELECT value->>'id', value->>'name', "
       "value->>'created_at', value->>'updated_at'" +
       rows("households");
  s += "INSERT OR REPLACE INTO members (id, household_id, first_name, last_name, email, phone, active, created_at, "
       "updated_at) SELECT value->>'id', value->>'household_id', value->>'first_name', value->>'last_name', "
       "value->>'email', value->>'phone', value->>'active', value->>'created_at', value->>'updated_at'" +
       rows("members");
  s += "INSERT OR IGNORE INTO funds (id, name, sort_order) SELECT value->>'id', value->>'name', value->>'sort_order'" +
       rows("funds");
  s += "INSERT OR REPLACE INTO pledges (id, member_id, fund_id, label, target_cents, start_date, end_date, "
       "created_at, updated_at) SELECT value->>'id', value->>'member_id', value->>'fund_id', value->>'label', "
       "value->>'target_cents', value->>'start_date', value->>'end_date', value->>'created_at', "
       "value->>'updated_at'" +
       rows("pledges");
  s += "INSERT OR REPLACE INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, "
       "memo, status, voided_at, void_reason, created_at, updated_at) SELECT value->>'id', value->>'member_id', "
       "value->>'fund_id', value->>'pledge_id', value->>'amount_cents', value->>'gift_date', value->>'method', "
       "value->>'memo', value->>'status', value->>'voided_at', value->>'void_reason', value->>'created_at', "
       "value->>'updated_at'" +
       rows("contributions");
  s += "INSERT OR REPLACE INTO contribution_audit (id, contribution_id, action, actor, detail_json, created_at) "
       "SELECT value->>'id', value->>'contribution_id', value->>'action', value->>'actor', value->>'detail_json', "
       "value->>'created_at'" +
       rows("contribution_audit");
  return s + "COMMIT;\n";
}

void import_backup(benchmark::State& st, bool replace) {
  auto state = open_copy(replace ? "import_replace" : "import_merge");
  const nlohmann::json args = {{"backup_json", bench_data().backup_text}, {"replace", replace}};
  const std::string request = request_text("import_backup", args);
  for (auto _ : st) benchmark::DoNotOptimize(answer(*state, request));
}
void BM_import_backup_replace(benchmark::State& st) { import_backup(st, true); }
void BM_import_backup_merge(benchmark::State& st) { import_backup(st, false); }

void cli_import(benchmark::State& st, bool replace) {
  const auto db = copy_database(replace ? "cli_import_replace" : "cli_import_merge");
  const std::string script = cli_import_script(replace);
  for (auto _ : st) st.SetIterationTime(cli_seconds(db, script));
}
void BM_cli_import_replace(benchmark::State& st) { cli_import(st, true); }
void BM_cli_import_merge(benchmark::State& st) { cli_import(st, false); }

// The import's reading of a document: every row read and the shape checked, the checksum's
// compact text hashed as the rows go by, nothing kept.
void BM_check_backup_document(benchmark::State& st) {
  const std::string& text = bench_data().backup_text;
  for (auto _ : st) {
    auto checked = awf::backup::check_backup_document(text, awf::json::InputKind::Text);
    if (!checked) st.SkipWithError(checked.error().c_str());
    benchmark::DoNotOptimize(checked);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}

void BM_nlohmann_parse(benchmark::State& st) {
  const std::string& text = bench_data().backup_text;
  for (auto _ : st) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}

void BM_simdjson_parse(benchmark::State& st) {
  const std::string& text = bench_data().backup_text;
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : st) {
    auto doc = parser.parse(padded);
    if (doc.error()) st.SkipWithError("simdjson refused the document");
    benchmark::DoNotOptimize(doc);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}

void BM_unlock_session(benchmark::State& st) {
  auto state = open_church();
  const nlohmann::json args = {{"admin_pin", awf::tools::kGeneratedPin}};
  const std::string request = request_text("unlock_session", args);
  for (auto _ : st) benchmark::DoNotOptimize(answer(*state, request));
}

void BM_export_backup_encrypted(benchmark::State& st) {
  auto state = open_church();
  const nlohmann::json args = {{"password", kPassword}};
  const std::string request = request_text("export_backup_encrypted", args);
  for (auto _ : st) benchmark::DoNotOptimize(answer(*state, request));
}

// A request of the backup's size, read and its arguments decoded; the locked session then
// refuses it before the import starts, so the figure is the reading alone.
void BM_read_import_request(benchmark::State& st) {
  auto state = open_church();
  const std::string request =
      request_text("import_backup", {{"backup_json", bench_data().backup_text}, {"replace", true}});
  for (auto _ : st) benchmark::DoNotOptimize(awf::answer_request_text(*state, request));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * request.size()));
}

// One Argon2id hash with the parameters of both the PIN and the backup key: 19456 KiB, 2 passes,
// 1 lane, 16-byte salt, 32-byte output.
void BM_argon2id_bare(benchmark::State& st) {
  const std::string pin = awf::tools::kGeneratedPin;
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 32> out{};
  for (auto _ : st) {
    const int rc =
        argon2id_hash_raw(2, 19456, 1, pin.data(), pin.size(), salt.data(), salt.size(), out.data(), out.size());
    if (rc != ARGON2_OK) st.SkipWithError(argon2_error_message(rc));
    benchmark::DoNotOptimize(out);
  }
}

#define AWF_PROGRAM(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)
#define AWF_BASELINE(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0)

AWF_PROGRAM(BM_export_backup);
AWF_PROGRAM(BM_import_backup_replace);
AWF_BASELINE(BM_cli_import_replace);
AWF_PROGRAM(BM_import_backup_merge);
AWF_BASELINE(BM_cli_import_merge);
AWF_PROGRAM(BM_check_backup_document);
AWF_PROGRAM(BM_nlohmann_parse);
AWF_PROGRAM(BM_simdjson_parse);
AWF_PROGRAM(BM_unlock_session);
AWF_PROGRAM(BM_export_backup_encrypted);
AWF_PROGRAM(BM_argon2id_bare);
AWF_PROGRAM(BM_read_import_request);

// One pass of the import's reader over a document file already in memory, its seconds on
// standard output: the request read's anchor in bench/whole_process.py, at scales where the
// benchmarks above would take too long.
int read_pass(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    return 1;
  }
  const std::string text = std::move(buffer).str();
  const auto start = std::chrono::steady_clock::now();
  auto checked = awf::backup::check_backup_document(text, awf::json::InputKind::Text);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!checked) {
    std::cerr << checked.error() << "\n";
    return 1;
  }
  std::cout << seconds.count() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read-pass") return read_pass(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
