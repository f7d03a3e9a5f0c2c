#pragma once
// A fresh database in a temporary folder, opened through the same path as the program, with
// a manual clock; commands go through answer_request exactly as the page's requests do.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_state.hpp"
#include "bridge/dispatch.hpp"
#include "common/manual_clock.hpp"
#include "core/clock.hpp"

namespace awf::testing {

using nlohmann::json;

// The bytes of a file under tests/data.
std::string read_test_data(const std::string& relative_path);

// The permission bits of a file or folder (a failed stat fails the test).
unsigned mode_of(const std::filesystem::path& path);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// 2026-03-01T10:00:00Z: the instant every TestApp clock starts at.
core::Instant test_epoch();

class TestApp {
 public:
  TestApp();
  explicit TestApp(const std::filesystem::path& db_path);

  AppState& state() { return *state_; }
  ManualClock& clock() { return *clock_; }
  db::Connection& raw_db();  // a second connection to the same file, for inspection
  std::filesystem::path db_path() const { return db_path_; }

  bridge::Reply call(const std::string& command, const json& args = json::object());
  // The command's value; fails the test when it is rejected.
  nlohmann::ordered_json ok(const std::string& command, const json& args = json::object());
  // The rejection text; fails the test when the command succeeds.
  std::string error(const std::string& command, const json& args = json::object());

  // Sets up the church with PIN "123456" and unlocks the session.
  void setup_and_unlock(const std::string& church = "Grace Chapel");

  // Runs SQL on the inspection connection; fails the test on an error.
  void exec(const std::string& sql);

  // Every row of the tables (ordered by their first column), each value with its storage
  // class, so that a changed type shows as well as a changed value.
  std::string dump_tables(std::initializer_list<const char*> tables = {"households", "members", "funds", "pledges",
                                                                       "contributions", "contribution_audit",
                                                                       "church_profile", "backup_import_log"});

  // Every schema object with its SQL, then every planner statistics row, each in name order.
  std::string dump_schema();

  // Throws while holding the lock and catches it outside, as a command that an exception ends.
  void throw_holding_db_lock();
  void throw_holding_session_lock();

  // Single-value query helpers against the inspection connection.
  std::int64_t count(const std::string& sql);
  std::string text(const std::string& sql);

 private:
  std::unique_ptr<TempDir> dir_;
  std::filesystem::path db_path_;
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<db::Connection> inspect_;
  ino_t inspected_inode_ = 0;  // the file inspect_ reads; a replace import renames a new one in
};

}  // namespace awf::testing
