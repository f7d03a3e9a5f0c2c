/*
 * Implements the test harness. TempDir creates a uniquely named folder and removes it with its
 * contents. TestApp opens the app state on a database there, with a manual clock set to
 * test_epoch. Commands go through call, ok and error to answer_request. Checks read the same file
 * through a separate inspection connection, which raw_db reopens whenever the file's inode
 * changes; count, text, exec, dump_tables and dump_schema all use it.
 */
#include "support/test_app.hpp"

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/answers.hpp"
#include "common/manual_clock.hpp"
#include "db/connection.hpp"

namespace awf::testing {

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of st_mode,
  // so the result compares directly with modes such as 0600.
  return info.st_mode & 07777;
}

std::string read_test_data(const std::string& relative_path) {
  std::ifstream in(std::string(AWF_TEST_DATA_DIR) + "/" + relative_path, std::ios::binary);
  if (!in) throw std::runtime_error("missing test data: " + relative_path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    // Two random numbers form the name. When that folder already exists, create_directory returns
    // false and the loop tries a new name.
    path_ = std::filesystem::temp_directory_path() / ("awf-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

core::Instant test_epoch() {
  using namespace std::chrono;
  return core::Instant(sys_days(year{2026} / March / 1) + hours(10));
}

// This constructor owns its folder; the path constructor leaves dir_ null, so the caller's folder
// is not removed.
TestApp::TestApp() : dir_(std::make_unique<TempDir>()) {
  db_path_ = dir_->path() / "data" / "church.sqlite";
  clock_ = std::make_shared<ManualClock>(test_epoch());
  auto opened = app::open_app_state(db_path_, clock_);
  if (!opened) throw std::runtime_error("open_app_state failed: " + opened.error());
  state_ = std::move(opened).value();
}

TestApp::TestApp(const std::filesystem::path& db_path) : db_path_(db_path) {
  clock_ = std::make_shared<ManualClock>(test_epoch());
  auto opened = app::open_app_state(db_path_, clock_);
  if (!opened) throw std::runtime_error("open_app_state failed: " + opened.error());
  state_ = std::move(opened).value();
}

db::Connection& TestApp::raw_db() {
  struct stat file {};
  // Reopening when the inode differs follows a replace import that renames a new file into place,
  // which the old connection would not see. A missing file gives inode 0.
  const ino_t inode = ::stat(db_path_.c_str(), &file) == 0 ? file.st_ino : 0;
  if (!inspect_ || inode != inspected_inode_) {
    inspected_inode_ = inode;
    auto conn = db::Connection::open(db_path_.string());
    if (!conn) throw std::runtime_error(conn.error());
    inspect_ = std::make_unique<db::Connection>(std::move(conn).value());
  }
  return *inspect_;
}

bridge::Reply TestApp::call(const std::string& command, const json& args) {
  return answer_request(*state_, command, args);
}

nlohmann::ordered_json TestApp::ok(const std::string& command, const json& args) {
  bridge::Reply r = call(command, args);
  EXPECT_TRUE(r.ok()) << command << " rejected: " << r.error();
  return bridge::reply_value(r);
}

std::string TestApp::error(const std::string& command, const json& args) {
  bridge::Reply r = call(command, args);
  EXPECT_FALSE(r.ok()) << command << " succeeded: " << bridge::reply_value(r).dump();
  return r.error();
}

void TestApp::setup_and_unlock(const std::string& church) {
  ok("setup_church", {{"name", church}, {"admin_pin", "123456"}});
  ok("unlock_session", {{"admin_pin", "123456"}});
}

void TestApp::exec(const std::string& sql) {
  const Status status = raw_db().execute_batch(sql);
  ASSERT_TRUE(status.ok()) << status.error() << "\n" << sql;
}

std::string TestApp::dump_tables(std::initializer_list<const char*> tables) {
  std::string out;
  for (const char* table : tables) {
    out += std::string("== ") + table + "\n";
    auto stmt = raw_db().prepare(std::string("SELECT * FROM ") + table + " ORDER BY 1");
    // Errors are returned as the dump text, so a comparison with an earlier dump fails and shows
    // them.
    if (!stmt) return stmt.error();
    for (;;) {
      auto row = stmt->step();
      if (!row) return row.error();
      if (!*row) break;
      for (int col = 0; col < stmt->column_count(); ++col) {
        // A NULL value gives a null pointer here and is written as empty; the storage-class prefix
        // still tells it apart from an empty string.
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt->raw(), col));
        out += db::storage_class_name(stmt->column_type(col));
        out += ':';
        out += value ? value : "";
        out += '|';
      }
      out += '\n';
    }
  }
  return out;
}

namespace {

template <class LockFn>
void throw_holding(LockFn lock) {
  try {
    auto held = lock();
    // The held value is destroyed during unwinding, before the handler runs, as happens when an
    // exception ends a command.
    throw std::runtime_error("fault while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

void TestApp::throw_holding_db_lock() {
  throw_holding([&] { return state_->lock_db(); });
}

void TestApp::throw_holding_session_lock() {
  throw_holding([&] { return state_->lock_session(); });
}

std::int64_t TestApp::count(const std::string& sql) {
  auto stmt = db::query_row(raw_db(), sql);
  if (!stmt) throw std::runtime_error(stmt.error());
  auto v = stmt->int64(0);
  if (!v) throw std::runtime_error(v.error());
  return *v;
}

std::string TestApp::text(const std::string& sql) {
  auto stmt = db::query_row(raw_db(), sql);
  if (!stmt) throw std::runtime_error(stmt.error());
  auto v = stmt->text(0);
  if (!v) throw std::runtime_error(v.error());
  return *v;
}

std::string TestApp::dump_schema() {
  // sqlite_stat1 exists only after ANALYZE, so its rows are read only when it does; otherwise the
  // second part is empty.
  const bool has_statistics = count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'") > 0;
  // ifnull turns group_concat's NULL over an empty result into an empty string.
  return text(
             "SELECT ifnull(group_concat(type || ' ' || name || ' ' || tbl_name || ' ' || ifnull(sql, '-'), "
             "char(10)), '') FROM (SELECT * FROM sqlite_master ORDER BY name)") +
         "\n" +
         (has_statistics ? text("SELECT ifnull(group_concat(tbl || ' ' || ifnull(idx, '-') || ' ' || stat, char(10)), "
                                "'') FROM (SELECT * FROM sqlite_stat1 ORDER BY tbl, idx)")
                         : "");
}

}  // namespace awf::testing
