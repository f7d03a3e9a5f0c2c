// Replays the fuzz seeds and every input a fuzzer ever found (fuzz/regressions/<target>/) through
// the same entry points as the fuzz targets: each must be answered without a crash, a sanitizer
// report or an exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/dispatch_input.hpp"
#include "backup/import_check.hpp"
#include "common/answers.hpp"
#include "core/sha256.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

namespace fs = std::filesystem;

// This file lives in tests/unit; the fuzz folder is at the top of the tree.
const fs::path kFuzzDir = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz";

std::vector<std::string> inputs_of(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = kFuzzDir / kind / target;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> inputs;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    inputs.push_back(std::move(bytes).str());
  }
  return inputs;
}

TEST(FuzzRegressions, DispatchInputsAreAnswered) {
  TestApp app;
  app.setup_and_unlock();
  const std::vector<std::string> inputs = inputs_of("dispatch_fuzz");
  ASSERT_FALSE(inputs.empty()) << "the dispatch seeds are missing from " << kFuzzDir;
  for (const std::string& input : inputs)
    fuzz::run_dispatch_input(app.state(), reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  // The connection is still usable afterwards: no transaction was left open.
  auto conn = app.state().lock_db();
  ASSERT_TRUE(conn.ok());
  EXPECT_FALSE((*conn)->in_transaction());
}

// Through the plain import, whose first step is the strict reader: an import goes through only
// for a document the reader takes whole with a checksum that matches, and a refusal leaves every
// table as it was.
TEST(FuzzRegressions, BackupReaderInputsAreImportedOrRefused) {
  TestApp app;
  app.setup_and_unlock();
  const std::vector<std::string> inputs = inputs_of("backup_reader_fuzz");
  ASSERT_FALSE(inputs.empty()) << "the backup reader seeds are missing from " << kFuzzDir;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string before = app.dump_tables();
    const bridge::Reply reply = app.call("import_backup", {{"backup_json", inputs[i]}, {"replace", false}});
    if (reply.ok()) {
      const auto checked = backup::check_backup_document(inputs[i], awf::json::InputKind::Text);
      ASSERT_TRUE(checked.ok()) << "input " << i << " imported but does not read: " << checked.error();
      EXPECT_EQ(checked->data_checksum, checked->header.checksum_sha256) << "input " << i;
    } else {
      EXPECT_FALSE(reply.error().empty()) << "input " << i;
      EXPECT_EQ(app.dump_tables(), before) << "input " << i << " was refused (" << reply.error() << ") but wrote";
    }
  }
}

// A preview writes nothing, whatever the input; one that is given names the input's own hash.
TEST(FuzzRegressions, OnlinePreviewInputsGiveAPreviewOrAnError) {
  TestApp app;
  const std::vector<std::string> inputs = inputs_of("online_preview_fuzz");
  ASSERT_FALSE(inputs.empty()) << "the web-edition seeds are missing from " << kFuzzDir;
  const std::string before = app.dump_tables();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const bridge::Reply reply = app.call("preview_online_import", {{"backup_json", inputs[i]}});
    if (reply.ok()) {
      EXPECT_EQ(bridge::reply_value(reply).at("source_hash"), core::sha256_hex(inputs[i])) << "input " << i;
    } else {
      EXPECT_FALSE(reply.error().empty()) << "input " << i;
    }
  }
  EXPECT_EQ(app.dump_tables(), before);
}

}  // namespace
}  // namespace awf::testing
