// Owner-only modes of the data folder, the database file and its journal: created that way,
// narrowed when an existing one grants others more, kept when it already grants less.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/private_files.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

namespace fs = std::filesystem;

// The usual umask for the test's length, so the modes do not depend on the caller's.
class UsualUmask {
 public:
  UsualUmask() : saved_(::umask(022)) {}
  ~UsualUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST(PrivateFiles, FirstStartMakesFoldersFileAndJournalOwnerOnly) {
  UsualUmask umask;
  TempDir dir;
  const fs::path app_folder = dir.path() / "org.example";
  const fs::path db_path = app_folder / "data" / "church.sqlite";
  TestApp app(db_path);
  EXPECT_EQ(mode_of(app_folder), 0700u);
  EXPECT_EQ(mode_of(app_folder / "data"), 0700u);
  EXPECT_EQ(mode_of(db_path), 0600u);

  ASSERT_TRUE(app.raw_db().execute_batch("BEGIN IMMEDIATE; INSERT INTO funds VALUES ('f_j','Journal',9);"));
  const fs::path journal = db_path.string() + "-journal";
  ASSERT_TRUE(fs::exists(journal));
  EXPECT_EQ(mode_of(journal), 0600u);
  ASSERT_TRUE(app.raw_db().execute_batch("ROLLBACK;"));
}

TEST(PrivateFiles, ExistingWideFolderAndFileAreNarrowedAtStart) {
  UsualUmask umask;
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path db_path = data / "church.sqlite";
  { TestApp first(db_path); }
  ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(db_path.c_str(), 0664), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  TestApp second(db_path);
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(db_path), 0600u);
  EXPECT_EQ(mode_of(dir.path()), 0755u) << "an ancestor that existed is not the program's to change";
}

TEST(PrivateFiles, NarrowingKeepsWhatIsAlreadyNarrower) {
  UsualUmask umask;
  TempDir dir;
  const struct {
    mode_t before;
    mode_t allowed;
    mode_t after;
  } cases[] = {
      {0644, 0600, 0600}, {0666, 0600, 0600}, {0755, 0600, 0600}, {0600, 0600, 0600}, {0400, 0600, 0400},
      {0200, 0600, 0200}, {0755, 0700, 0700}, {0750, 0700, 0700}, {0500, 0700, 0500}, {04755, 0700, 0700},
  };
  const fs::path file = dir.path() / "f";
  { std::ofstream(file) << "x"; }
  for (const auto& c : cases) {
    ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    EXPECT_TRUE(app::narrow_mode(file, c.allowed));
    EXPECT_EQ(mode_of(file), c.after) << std::oct << c.before << " within " << c.allowed;
  }
}

TEST(PrivateFiles, FailuresAreTheSystemsText) {
  TempDir dir;
  const fs::path blocker = dir.path() / "file";
  { std::ofstream(blocker) << "x"; }
  const auto folder = app::make_private_folder(blocker / "data");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Not a directory");
  const auto file = app::make_private_file(dir.path() / "missing" / "x");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "No such file or directory");
  EXPECT_TRUE(app::make_private_folder(dir.path()));  // existing folders are no error
}

}  // namespace
}  // namespace awf::testing
