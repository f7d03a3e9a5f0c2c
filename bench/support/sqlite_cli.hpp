#pragma once
// The sqlite3 command-line shell as a baseline: runs a script against a database file and
// reports the wall time, less the time the shell takes to start, open that file and exit.
#include <filesystem>
#include <string>

namespace awf::bench {

// Wall seconds of `sqlite3 -bail -batch DB < script`, its output discarded, net of start-up.
// Aborts the run when the shell reports an error.
double cli_seconds(const std::filesystem::path& db, const std::string& script);

// The shell's output for a script (for query plans in the report).
std::string cli_output(const std::filesystem::path& db, const std::string& script);

// `text` as an SQL string literal.
std::string sql_quote(const std::string& text);

}  // namespace awf::bench
