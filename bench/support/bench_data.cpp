/*
 * Builds the benchmark data on disk once per process and offers helpers that open the program's
 * state and send it commands. bench_data() picks the folder, generates the church database and its
 * exported backup only when they are missing, then reads the backup into memory. online_data()
 * puts its file in that same folder, so it triggers bench_data() first. Every failure goes through
 * die(), which ends the process with status 1, so no figure is ever reported for a step that
 * failed.
 */
#include "support/bench_data.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bridge/dispatch.hpp"
#include "common/answers.hpp"
#include "generate_data.hpp"

namespace awf::bench {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& what) {
  std::cerr << "bench: " << what << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened leaves `in` failed, so the run stops here instead of measuring
  // empty text.
  if (!in) die("cannot read " + path.string());
  return std::move(text).str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing before the stream closes is what reveals a failed write; a check after destruction
  // would be impossible.
  if (!out.flush()) die("cannot write " + path.string());
}

fs::path data_dir() {
  // An empty AWF_BENCH_DIR counts as unset; an existing folder is kept with whatever data it
  // already holds.
  if (const char* dir = std::getenv("AWF_BENCH_DIR"); dir && *dir) {
    fs::create_directories(dir);
    return dir;
  }
  std::string tmpl = (fs::temp_directory_path() / "awf-bench-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, so `tmpl` then names the folder it created.
  if (!mkdtemp(tmpl.data())) die("cannot make a temporary folder");
  return tmpl;
}

std::unique_ptr<AppState> open_state(const fs::path& path) {
  auto state = app::open_app_state(path, std::make_shared<core::SystemClock>());
  if (!state) die(state.error());
  return std::move(state).value();
}

// bench/run --scale 1m: the same church with a million gifts.
tools::DataSize data_size() {
  tools::DataSize size;
  // Only the gift count can be overridden; atoi gives 0 for text that is not a number, and the
  // other sizes keep their defaults.
  if (const char* gifts = std::getenv("AWF_BENCH_GIFTS"); gifts && *gifts) size.gifts = std::atoi(gifts);
  return size;
}

BenchData make_data() {
  BenchData d;
  d.dir = data_dir();
  d.church_db = d.dir / "church.sqlite";
  d.backup_file = d.dir / "backup.json";
  const tools::DataSize size = data_size();
  // Generation writes to a .partial file and renames it only when done, so an interrupted run
  // never leaves a church.sqlite that later runs would reuse; a leftover .partial is removed
  // first.
  if (!fs::exists(d.church_db)) {
    const fs::path partial = d.dir / "church.sqlite.partial";
    fs::remove(partial);
    {
      auto state = open_state(partial);
      if (const Status s = tools::generate_church_data(*state, size, 1); !s) die(s.error());
    }
    fs::rename(partial, d.church_db);
  }
  // An existing backup.json is read as it is, not exported again.
  if (!fs::exists(d.backup_file)) {
    auto state = open_state(d.church_db);
    // The export goes through the command bridge; the reply's string value is the document text.
    write_file(d.backup_file, call(*state, "export_backup", nlohmann::json::object()).get<std::string>());
  }
  d.backup_text = read_file(d.backup_file);
  return d;
}

OnlineData make_online_data() {
  OnlineData d;
  d.file = bench_data().dir / "online.json";
  // Uses the same gift-count override as the database.
  if (!fs::exists(d.file)) write_file(d.file, tools::generate_online_backup(data_size(), 2));
  d.text = read_file(d.file);
  return d;
}

}  // namespace

const BenchData& bench_data() {
  // A function-local static, so the data is made on the first call only.
  static const BenchData data = make_data();
  return data;
}

const OnlineData& online_data() {
  static const OnlineData data = make_online_data();
  return data;
}

fs::path copy_database(const std::string& name) {
  const fs::path path = bench_data().dir / (name + ".sqlite");
  // A leftover rollback journal beside the copy's path could be applied to the fresh copy when it
  // is opened, so it is removed before copying.
  fs::remove(path.string() + "-journal");
  fs::copy_file(bench_data().church_db, path, fs::copy_options::overwrite_existing);
  return path;
}

std::unique_ptr<AppState> open_copy(const std::string& name) {
  auto state = open_state(copy_database(name));
  // Unlocks with the generated admin PIN; a rejection ends the run through call().
  call(*state, "unlock_session", {{"admin_pin", tools::kGeneratedPin}});
  return state;
}

std::unique_ptr<AppState> open_church() { return open_state(bench_data().church_db); }

nlohmann::ordered_json call(AppState& state, const char* command, const nlohmann::json& args) {
  bridge::Reply reply = answer_request(state, command, args);
  if (!reply.ok()) die(std::string(command) + ": " + reply.error());
  return bridge::reply_value(reply);
}

std::string request_text(const char* command, const nlohmann::json& args) {
  return nlohmann::json{{"command", command}, {"args", args}}.dump();
}

std::string answer(AppState& state, const std::string& request) {
  std::string reply = answer_request_text(state, request);
  // Any reply that does not begin with the text {"ok": stops the run, printing at most its first
  // 300 characters.
  if (reply.rfind("{\"ok\":", 0) != 0) die(reply.substr(0, 300));
  return reply;
}

}  // namespace awf::bench
