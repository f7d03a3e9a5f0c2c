// bridge-host's replies on its standard output. Into a file it can write over, a backup goes out
// in one reading and its checksum is written in afterwards; into a pipe, or a file others append
// to, in two. Whatever the output is, the lines are the same but for the export's instant.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "common/answers.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

void write_all(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string quoted(const std::filesystem::path& path) {
  std::string text(1, '\'');
  text += path.string();
  text += '\'';
  return text;
}

// The export's instant, the only value two exports of the same data differ in.
std::string without_instants(const std::string& text) {
  static const std::regex instant(R"re(\\"exported_at\\": \\"[^\\]*\\")re");
  return std::regex_replace(text, instant, "EXPORTED_AT");
}

struct Output {
  const char* name;
  const char* redirect;  // the shell's redirection of bridge-host's standard output, before the file
  std::string before;    // what OUT holds before
};

// bridge-host's output for the requests, written as `output` says, less what the file held.
std::string run_bridge_host(const TempDir& dir, const std::filesystem::path& db, const std::string& requests,
                            const Output& output) {
  const std::filesystem::path in = dir.path() / "requests.jsonl";
  const std::filesystem::path out = dir.path() / "replies.jsonl";
  write_all(in, requests);
  write_all(out, output.before);
  std::ostringstream command;
  command << quoted(AWF_BRIDGE_HOST) << " " << quoted(db) << " < " << quoted(in) << " " << output.redirect << " "
          << quoted(out);
  EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
  const std::string text = read_all(out);
  EXPECT_EQ(text.substr(0, output.before.size()), output.before);
  return without_instants(text.substr(std::min(text.size(), output.before.size())));
}

TEST(BridgeHostOutput, BackupRepliesAreAlikeInEveryOutput) {
  TempDir dir;
  const std::filesystem::path db = dir.path() / "church.sqlite";
  TestApp app(db);
  app.setup_and_unlock("Grace \"Chapel\" \\ \xc3\x89glise");
  // Enough rows for many pieces, and text with escapes.
  app.exec(R"(
    WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20000)
    INSERT INTO households SELECT 'h' || i, 'House "' || i || '"' || char(9) || '\', 'c', 'u' FROM k;
  )");
  const std::string funds = R"({"command":"list_funds","args":{}})";
  const std::string requests = funds + "\n" + R"({"command":"export_backup","args":{}})" + "\n" + funds + "\n";
  const Output outputs[] = {
      {"a new file", ">", ""},
      {"a file appended to", ">>", "earlier\n"},
      {"a pipe", "| cat >", ""},
  };

  const std::string want = run_bridge_host(dir, db, requests, outputs[2]);
  ASSERT_EQ(want.substr(0, want.find('\n')), R"({"ok":[{"id":"fund_tithe","name":"Tithes"},)"
                                             R"({"id":"fund_offering","name":"Offerings"},)"
                                             R"({"id":"fund_missions","name":"Missions"}]})");
  // The document in the pipe's reply is the one the bridge answers with when it keeps it whole.
  const std::string kept = without_instants(answer_request_text(app.state(), R"({"command":"export_backup"})"));
  EXPECT_TRUE(want.find("\n" + kept + "\n") != std::string::npos);
  for (const Output& output : outputs) {
    EXPECT_TRUE(run_bridge_host(dir, db, requests, output) == want) << output.name;
  }

  // A row the export refuses: the reply is the error alone, whatever had been given of it.
  app.exec("PRAGMA foreign_keys = OFF");
  app.exec("INSERT INTO contribution_audit VALUES ('z', 'c1', 'CREATE', 'admin', CAST(x'c328' AS TEXT), 'c')");
  const std::string refused = R"({"error":"Invalid UTF-8 text at index: 4, name: detail_json"})";
  const std::string funds_reply = want.substr(0, want.find('\n'));
  for (const Output& output : outputs) {
    EXPECT_EQ(run_bridge_host(dir, db, requests, output), funds_reply + "\n" + refused + "\n" + funds_reply + "\n")
        << output.name;
  }
}

}  // namespace
}  // namespace awf::testing
