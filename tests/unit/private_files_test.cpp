// Owner-only modes of the data folder, the database file and its journal: created that way,
// narrowed when an existing one grants others more, kept when it already grants less.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "app/app_state.hpp"
#include "app/private_files.hpp"
#include "common/answers.hpp"
#include "core/clock.hpp"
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

// A tool given a path in a shared folder (bridge-host /tmp/church.sqlite) must not take that
// folder from its other users; a folder it has to create is still owner-only, as is the file.
TEST(PrivateFiles, AGivenFolderThatExistsKeepsItsMode) {
  UsualUmask umask;
  TempDir dir;
  const fs::path shared = dir.path() / "shared";
  ASSERT_TRUE(fs::create_directory(shared));
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const auto clock = std::make_shared<core::SystemClock>();
  ASSERT_TRUE(app::open_app_state(shared / "church.sqlite", clock, app::ExistingFolder::kKeep));
  EXPECT_EQ(mode_of(shared), 01777u);
  EXPECT_EQ(mode_of(shared / "church.sqlite"), 0600u);

  ASSERT_TRUE(app::open_app_state(shared / "new" / "church.sqlite", clock, app::ExistingFolder::kKeep));
  EXPECT_EQ(mode_of(shared / "new"), 0700u);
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

// Runs `body` in a child process, which may change its mounts or its user without touching the
// test's own; returns what the body returned ("" when all went well).
std::string in_child(const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(pipe_ends[0]);
    const std::string message = body();
    const ssize_t written = ::write(pipe_ends[1], message.data(), message.size());
    ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended with status " + std::to_string(status);
  return message;
}

// The start of a file whose modes cannot be narrowed: it opens, and reads work.
std::string start_and_read(const fs::path& db_path) {
  auto state = app::open_app_state(db_path, std::make_shared<core::SystemClock>());
  if (!state) return "start failed: " + state.error();
  const std::string members = answer_request_text(**state, R"({"command":"list_members","args":{}})");
  if (members.rfind(R"({"ok":[{)", 0) != 0 || members.find(R"("first_name":"Ann")") == std::string::npos)
    return "list_members gave " + members;
  return "";
}

// A wide folder (0755) and file (0644), as an older copy or another tool leaves them, whose
// modes `forbid` keeps the start from narrowing: the modes stay and the records still open.
// `forbid` runs in the child and returns "skip: …" where this machine cannot set it up.
void expect_start_reads_a_file_it_cannot_narrow(const std::function<std::string(const fs::path& data)>& forbid) {
  UsualUmask umask;
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path db_path = data / "church.sqlite";
  {
    TestApp first(db_path);
    first.setup_and_unlock();
    first.ok("create_member", {{"first_name", "Ann"}, {"last_name", "Smith"}});
  }
  for (const fs::path& path : {dir.path(), data}) ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(db_path.c_str(), 0644), 0);
  const std::string outcome = in_child([&] {
    const std::string forbidden = forbid(data);
    return forbidden.empty() ? start_and_read(db_path) : forbidden;
  });
  if (outcome.rfind("skip:", 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, "");
  EXPECT_EQ(mode_of(data), 0755u);
  EXPECT_EQ(mode_of(db_path), 0644u);
}

TEST(PrivateFiles, StartReadsAFileOnAReadOnlyMedium) {
  expect_start_reads_a_file_it_cannot_narrow([](const fs::path& data) -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace of its own";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return "skip: no read-only bind mount";
    return "";
  });
}

TEST(PrivateFiles, StartReadsAFileInAnotherAccountsFolder) {
  expect_start_reads_a_file_it_cannot_narrow([](const fs::path& data) -> std::string {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
      return "skip: cannot become another account";
    if (::access(data.c_str(), X_OK) != 0) return "skip: the temporary folder is closed to other accounts";
    return "";
  });
}

}  // namespace
}  // namespace awf::testing
