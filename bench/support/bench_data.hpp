#pragma once
// The generated data every benchmark program measures: one church database (3k households,
// 10k members, 1k pledges, 100k gifts with their audit rows), the program's own plain export of
// it and a web-edition file with 100k gifts. Kept in $AWF_BENCH_DIR when set (so bench/run and
// the sqlite3 baselines share it), else in a fresh temporary folder; made on first use (a
// church.sqlite already in that folder is used as it is).
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"

namespace awf::bench {

struct BenchData {
  std::filesystem::path dir;
  std::filesystem::path church_db;    // the generated database, never written by a benchmark
  std::filesystem::path backup_file;  // export_backup of church_db
  std::string backup_text;
};

const BenchData& bench_data();

// The web-edition file, made on first use: only its own benchmarks read it.
struct OnlineData {
  std::filesystem::path file;
  std::string text;
};
const OnlineData& online_data();

// A private copy of the generated database under `name`, opened as the program opens its file,
// with the session unlocked.
std::unique_ptr<AppState> open_copy(const std::string& name);
std::filesystem::path copy_database(const std::string& name);
// The generated database itself, opened as the program opens it (for read-only commands).
std::unique_ptr<AppState> open_church();

// answer_request that aborts the benchmark run on a rejection: a figure of a failing command
// would be meaningless.
nlohmann::ordered_json call(AppState& state, const char* command, const nlohmann::json& args);

// The request text the page would send, {"command": ..., "args": ...}.
std::string request_text(const char* command, const nlohmann::json& args);
// The request answered the way the page and bridge-host meet it: request text in, reply text
// out, through the one entry they share. Aborts the run on a rejection.
std::string answer(AppState& state, const std::string& request);

}  // namespace awf::bench
