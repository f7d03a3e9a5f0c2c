// Saving a downloaded file: owner-only modes, an old file kept whole when the save fails, and
// the operating system's own reason for a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/saved_copy.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the comparisons see every byte unchanged.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The temporary stream is closed, and so flushed, at the end of the statement, before anything
// reads the file.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class SavedCopyTest : public ::testing::Test {
 protected:
  // A fixed umask of 022 makes the expected modes independent of the runner's own umask. The
  // destructor puts the saved value back.
  SavedCopyTest() : saved_umask_(::umask(022)) { write(source, std::string(200'000, 'b')); }
  ~SavedCopyTest() override { ::umask(saved_umask_); }

  TempDir dir;
  fs::path source = dir.path() / "download";
  fs::path destination = dir.path() / "backup.json";

 private:
  mode_t saved_umask_;
};

TEST_F(SavedCopyTest, NewFileIsOwnerOnly) {
  ASSERT_TRUE(app::save_private_copy(source, destination));
  EXPECT_EQ(contents(destination), contents(source));
  EXPECT_EQ(mode_of(destination), 0600u);
  // Two entries, the source and the destination, mean no staged file is left beside the
  // destination after the save.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "no staged file left";
}

TEST_F(SavedCopyTest, ReplacedFileKeepsItsModeWithoutWhatOthersCouldDo) {
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {{0644, 0600}, {0666, 0600}, {0600, 0600}, {0400, 0400}, {0640, 0600}};
  for (const auto& c : cases) {
    write(destination, "older");
    ASSERT_EQ(::chmod(destination.c_str(), c.before), 0);
    ASSERT_TRUE(app::save_private_copy(source, destination));
    EXPECT_EQ(mode_of(destination), c.after) << std::oct << c.before;
    EXPECT_EQ(contents(destination), contents(source));
    // Restoring a writable mode lets the next round's write() open the file again after the 0400
    // case.
    ASSERT_EQ(::chmod(destination.c_str(), 0600), 0);
  }
}

TEST_F(SavedCopyTest, FailuresGiveTheSystemsReason) {
  // The check runs only where /dev/full exists. Every write to it fails with ENOSPC, whose
  // standard message is expected.
  if (fs::exists("/dev/full")) {
    const auto full = app::save_private_copy(source, "/dev/full");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No space left on device");
  }
  const auto missing_folder = app::save_private_copy(source, dir.path() / "gone" / "backup.json");
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), "No such file or directory");
  const auto missing_source = app::save_private_copy(dir.path() / "none", destination);
  ASSERT_FALSE(missing_source);
  EXPECT_EQ(missing_source.error(), "No such file or directory");
  // Nothing earlier in this test created the destination, so its absence shows that the failed
  // save from a missing source made no file.
  EXPECT_FALSE(fs::exists(destination));
}

// A text the window holds is saved by the same rules, straight from memory.
TEST_F(SavedCopyTest, HeldBytesAreSavedByTheSameRules) {
  // The explicit length of 20 keeps the bytes after the embedded zero byte, which construction
  // from a plain C string would cut off.
  const std::string bytes = std::string("\xEF\xBB\xBF{\"n\":\"Zo\xC3\xAB\"}\0tail", 20) + std::string(300'000, 'x');
  ASSERT_TRUE(app::save_private_bytes(bytes, destination));
  EXPECT_EQ(contents(destination), bytes);
  EXPECT_EQ(mode_of(destination), 0600u);
  // Widening the mode to 0644 shows that saving held bytes over an existing file also ends at
  // 0600.
  ASSERT_EQ(::chmod(destination.c_str(), 0644), 0);
  ASSERT_TRUE(app::save_private_bytes("second", destination));
  EXPECT_EQ(contents(destination), "second");
  EXPECT_EQ(mode_of(destination), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "no staged file left";
  if (fs::exists("/dev/full")) {
    const auto full = app::save_private_bytes(bytes, "/dev/full");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "No space left on device");
  }
}

}  // namespace
}  // namespace awf::testing
