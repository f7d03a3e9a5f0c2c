// The page's list and report commands at church scale, each beside the same statement run by
// the sqlite3 shell on the same file (repeated inside one shell so its start-up drops out).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "core/clock.hpp"
#include "support/bench_data.hpp"
#include "support/program_sql.hpp"
#include "support/sqlite_cli.hpp"

namespace {

using namespace awf::bench;

constexpr int kShellRepeats = 20;

void program(benchmark::State& st, const char* command, const nlohmann::json& args) {
  auto state = open_church();
  const std::string request = request_text(command, args);
  for (auto _ : st) benchmark::DoNotOptimize(answer(*state, request));
}

void shell(benchmark::State& st, const std::string& params, const char* statement) {
  std::string script = "PRAGMA foreign_keys = ON;\n" + params;
  for (int i = 0; i < kShellRepeats; ++i) script += std::string(statement) + ";\n";
  const auto db = bench_data().church_db;
  for (auto _ : st) st.SetIterationTime(cli_seconds(db, script) / kShellRepeats);
}

const nlohmann::json kYear = {{"from_date", "2024-01-01"}, {"to_date", "2024-12-31"}};
const nlohmann::json kPageList = {{"limit", 100}};

void BM_list_members(benchmark::State& st) { program(st, "list_members", nlohmann::json::object()); }
// The first call of a process, which the page makes at start: each run a fresh process (this
// program again) that opens the file and times one call.
void BM_list_members_first_call(benchmark::State& st) {
  const std::string command =
      "'/proc/" + std::to_string(getpid()) + "/exe' --first-list-members " + sql_quote(bench_data().church_db.string());
  for (auto _ : st) {
    std::FILE* out = ::popen(command.c_str(), "r");
    double seconds = -1;
    if (out == nullptr || std::fscanf(out, "%lf", &seconds) != 1 || ::pclose(out) != 0 || seconds < 0) {
      st.SkipWithError("the first-call process failed");
      break;
    }
    st.SetIterationTime(seconds);
  }
}
void BM_cli_list_members(benchmark::State& st) { shell(st, "", sql::kListMembers); }
void BM_pledge_balances(benchmark::State& st) { program(st, "pledge_balances", nlohmann::json::object()); }
void BM_cli_pledge_balances(benchmark::State& st) { shell(st, "", sql::kPledgeBalances); }
void BM_financial_summary(benchmark::State& st) { program(st, "financial_summary", kYear); }
void BM_cli_financial_summary(benchmark::State& st) {
  shell(st, ".parameter set ?1 \"'2024-01-01'\"\n.parameter set ?2 \"'2024-12-31'\"\n", sql::kFundTotals);
}
// The statement of the member with the most gifts, for the year of the latest gift.
void BM_member_statement(benchmark::State& st) {
  auto state = open_church();
  const auto gifts = call(*state, "list_contributions", {{"limit", 1}});
  const nlohmann::json args = {{"member_id", gifts.at(0).at("member_id")},
                               {"year", std::stoi(gifts.at(0).at("gift_date").get<std::string>().substr(0, 4))}};
  const std::string request = request_text("member_statement", args);
  for (auto _ : st) benchmark::DoNotOptimize(answer(*state, request));
}

void BM_list_contributions(benchmark::State& st) { program(st, "list_contributions", kPageList); }
// What the Reports tab asks for.
void BM_list_contribution_audit(benchmark::State& st) { program(st, "list_contribution_audit", {{"limit", 30}}); }
void BM_cli_list_contribution_audit(benchmark::State& st) { shell(st, ".parameter set ?1 30\n", sql::kAuditList); }
void BM_cli_list_contributions(benchmark::State& st) { shell(st, ".parameter set ?1 100\n", sql::kGiftList); }

#define AWF_PROGRAM(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)
#define AWF_BASELINE(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0)

AWF_PROGRAM(BM_list_members);
BENCHMARK(BM_list_members_first_call)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
AWF_BASELINE(BM_cli_list_members);
AWF_PROGRAM(BM_pledge_balances);
AWF_BASELINE(BM_cli_pledge_balances);
AWF_PROGRAM(BM_financial_summary);
AWF_BASELINE(BM_cli_financial_summary);
AWF_PROGRAM(BM_list_contributions);
AWF_PROGRAM(BM_member_statement);
AWF_BASELINE(BM_cli_list_contributions);
AWF_PROGRAM(BM_list_contribution_audit);
AWF_BASELINE(BM_cli_list_contribution_audit);

// EXPLAIN QUERY PLAN of each measured statement, through the program's own connection (the
// indexes and statistics it keeps), for bench/run's report.
// One list_members answered on a file just opened, as the program opens it; its seconds.
int first_list_members(const char* path) {
  auto state = awf::app::open_app_state(path, std::make_shared<awf::core::SystemClock>());
  if (!state) {
    std::cerr << state.error() << "\n";
    return 1;
  }
  const std::string request = request_text("list_members", nlohmann::json::object());
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(answer(**state, request));
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::cout << seconds.count() << "\n";
  return 0;
}

int print_plans() {
  const struct {
    const char* name;
    const char* sql;
  } statements[] = {{"list_members", sql::kListMembers},
                    {"pledge_balances", sql::kPledgeBalances},
                    {"financial_summary", sql::kFundTotals},
                    {"list_contributions", sql::kGiftList},
                    {"list_contribution_audit", sql::kAuditList}};
  auto state = open_church();
  auto conn = state->lock_db();
  if (!conn) return 1;
  for (const auto& s : statements) {
    auto stmt = (*conn)->prepare(std::string("EXPLAIN QUERY PLAN ") + s.sql);
    if (!stmt) {
      std::cerr << s.name << ": " << stmt.error() << "\n";
      return 1;
    }
    std::cout << s.name << ":\n";
    while (true) {
      auto row = stmt->step();
      if (!row || !*row) break;
      const int depth = sqlite3_column_int(stmt->raw(), 1) == 0 ? 0 : 1;
      std::cout << "  " << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "id "
                << sqlite3_column_int(stmt->raw(), 0) << " parent " << sqlite3_column_int(stmt->raw(), 1) << ": "
                << sqlite3_column_text(stmt->raw(), 3) << "\n";
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--plans") return print_plans();
  if (argc == 3 && std::string(argv[1]) == "--first-list-members") return first_list_members(argv[2]);
  // The export's statements, one a line, for the whole-process baseline (bench/whole_process.py).
  if (argc == 2 && std::string(argv[1]) == "--export-sql") {
    for (const std::string_view statement : sql::kExportTables) std::cout << statement << ";\n";
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
