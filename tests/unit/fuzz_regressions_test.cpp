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

// Through the plain import, whose first step is the strict reader.
TEST(FuzzRegressions, BackupReaderInputsAreImportedOrRefused) {
  TestApp app;
  app.setup_and_unlock();
  for (const std::string& input : inputs_of("backup_reader_fuzz")) {
    const bridge::Reply reply = app.call("import_backup", {{"backup_json", input}, {"replace", false}});
    if (!reply.ok()) {
      EXPECT_FALSE(reply.error().empty());
    }
  }
}

TEST(FuzzRegressions, OnlinePreviewInputsGiveAPreviewOrAnError) {
  TestApp app;
  for (const std::string& input : inputs_of("online_preview_fuzz")) {
    const bridge::Reply reply = app.call("preview_online_import", {{"backup_json", input}});
    if (!reply.ok()) {
      EXPECT_FALSE(reply.error().empty());
    }
  }
}

}  // namespace
}  // namespace awf::testing
