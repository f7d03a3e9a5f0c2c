/*
 * Times SQL scripts in the sqlite3 command-line shell as a child process, for comparison with the
 * program. run_cli writes the script to a temporary file, feeds it as the shell's standard input
 * and captures standard output and error in files named by the process id, so calls must not
 * overlap within one process. startup_seconds measures what a trivial script costs for a database,
 * once per path, and cli_seconds subtracts that from each timed run.
 */
#include "support/sqlite_cli.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

extern char** environ;

namespace awf::bench {
namespace {

namespace fs = std::filesystem;

// One shell run: its wall time and, when kept, its standard output.
struct Run {
  double seconds;
  std::string out;
};

[[noreturn]] void die(const std::string& what) {
  std::cerr << "bench: sqlite3: " << what << "\n";
  std::exit(1);
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

Run run_cli(const fs::path& db, const std::string& script, bool keep_output) {
  const fs::path dir = fs::temp_directory_path();
  const std::string tag = std::to_string(getpid());
  const fs::path script_file = dir / ("awf-bench-cli-" + tag + ".sql");
  const fs::path out_file = dir / ("awf-bench-cli-" + tag + ".out");
  const fs::path err_file = dir / ("awf-bench-cli-" + tag + ".err");
  {
    std::ofstream s(script_file, std::ios::binary | std::ios::trunc);
    s << script;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 reads the script, 1 goes to the output file or /dev/null, 2 always to the error
  // file so failures can be detected.
  posix_spawn_file_actions_addopen(&actions, 0, script_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, keep_output ? out_file.c_str() : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string db_arg = db.string();
  std::vector<char*> argv{const_cast<char*>("sqlite3"), const_cast<char*>("-bail"), const_cast<char*>("-batch"),
                          db_arg.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawnp searches PATH for sqlite3 and passes this process's environment.
  const int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) die("cannot start the sqlite3 shell");
  int status = 0;
  waitpid(pid, &status, 0);
  // The time spans from just before the spawn to the child's exit, so it includes process
  // start-up, opening the database and shutdown.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string err = slurp(err_file);
  fs::remove(script_file);
  fs::remove(err_file);
  // Any text on standard error counts as failure even with exit status 0; the error text is shown
  // when there is some, else "failed".
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !err.empty()) die(err.empty() ? "failed" : err);
  Run run{seconds, keep_output ? slurp(out_file) : std::string()};
  if (keep_output) fs::remove(out_file);
  return run;
}

// The median start-up cost for one database file, measured once.
double startup_seconds(const fs::path& db) {
  // Keyed by the path text; the first call for a path performs 15 runs and keeps the middle one
  // after sorting, runs[7].
  static std::map<std::string, double> cache;
  auto [it, fresh] = cache.try_emplace(db.string(), 0.0);
  if (fresh) {
    std::vector<double> runs;
    for (int i = 0; i < 15; ++i) runs.push_back(run_cli(db, "PRAGMA foreign_keys = ON;\nSELECT 1;\n", false).seconds);
    std::sort(runs.begin(), runs.end());
    it->second = runs[runs.size() / 2];
  }
  return it->second;
}

}  // namespace

double cli_seconds(const fs::path& db, const std::string& script) {
  const double startup = startup_seconds(db);
  // Clamped to 1e-9 so a script that finishes faster than the median start-up never reports zero
  // or a negative time.
  return std::max(run_cli(db, script, false).seconds - startup, 1e-9);
}

std::string cli_output(const fs::path& db, const std::string& script) { return run_cli(db, script, true).out; }

std::string sql_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Each single quote is doubled, so it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace awf::bench
