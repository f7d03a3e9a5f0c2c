/*
 * Tests church setup, PIN unlock and the eight-hour session through the bridge commands and the
 * access functions, with a test app whose clock the tests set. They fix the trimming of the church
 * name, the stored Argon2id hash format, which refusals write nothing, exact PIN matching, expiry
 * one nanosecond past eight hours, and a reset of the session when an exception leaves while its
 * lock is held.
 */
#include <gtest/gtest.h>

#include <regex>

#include "access/pin_hash.hpp"
#include "access/session.hpp"
#include "support/test_app.hpp"

namespace awf::testing {
namespace {

using namespace std::chrono;

TEST(Bootstrap, FreshDatabaseIsUnconfiguredAndLocked) {
  TestApp app;
  const auto state = app.ok("get_bootstrap_state");
  // A fresh database has no profile, so the name is null and the reported path is the test's own
  // database file.
  EXPECT_EQ(state.dump(), nlohmann::ordered_json({{"church_configured", false},
                                                  {"church_name", nullptr},
                                                  {"session_unlocked", false},
                                                  {"db_path", app.db_path().string()}})
                              .dump());
}

TEST(SetupChurch, StoresTrimmedNameAndPhcHashThenStaysLocked) {
  TestApp app;
  // The name starts with a space and a no-break space and ends with a tab; all of them are
  // trimmed.
  EXPECT_TRUE(app.ok("setup_church", {{"name", " \u00A0Grace Chapel\t"}, {"admin_pin", "123456"}}).is_null());
  const auto state = app.ok("get_bootstrap_state");
  EXPECT_EQ(state["church_configured"], true);
  EXPECT_EQ(state["church_name"], "Grace Chapel");
  EXPECT_EQ(state["session_unlocked"], false);

  const std::string phc = app.text("SELECT admin_pin_hash FROM church_profile");
  // 97 characters: a 31-character prefix with the cost parameters, a 22-character salt, a dollar
  // sign and a 43-character hash.
  EXPECT_EQ(phc.size(), 97u);
  EXPECT_TRUE(
      std::regex_match(phc, std::regex(R"(^\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$)")))
      << phc;
  EXPECT_EQ(app.text("SELECT created_at FROM church_profile"), "2026-03-01T10:00:00+00:00");
  // Setup leaves the session locked, so a change such as creating a household is refused.
  EXPECT_EQ(app.error("create_household", {{"name", "Smith"}}).empty(), false);
}

TEST(SetupChurch, RefusalsWriteNothing) {
  TestApp app;
  EXPECT_EQ(app.error("setup_church", {{"name", "Grace"}, {"admin_pin", "12345"}}),
            "PIN must be at least 6 characters.");
  // Five characters of two bytes each are still five characters.
  EXPECT_EQ(app.error("setup_church", {{"name", "Grace"}, {"admin_pin", "\u00E9\u00E9\u00E9\u00E9\u00E9"}}),
            "PIN must be at least 6 characters.");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM church_profile"), 0);

  // A name of spaces only is accepted and trims to the empty string.
  app.ok("setup_church", {{"name", "   "}, {"admin_pin", "123456"}});
  EXPECT_EQ(app.text("SELECT name FROM church_profile"), "");
  // Once a profile exists, setup is refused before the PIN is checked: even a one-character PIN
  // gets the already-configured error.
  EXPECT_EQ(app.error("setup_church", {{"name", "Other"}, {"admin_pin", "1"}}), "Church profile already configured.");
  EXPECT_EQ(app.error("setup_church", {{"name", "Other"}, {"admin_pin", "654321"}}),
            "Church profile already configured.");
  app.ok("unlock_session", {{"admin_pin", "123456"}});  // the first PIN stays in force
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM funds"), 3);
}

TEST(SetupChurch, NonEmptyFundsTableIsNotSeeded) {
  TestApp app;
  // The single inserted fund makes the table non-empty before setup, so setup must leave it as it
  // is.
  ASSERT_TRUE(app.raw_db().execute_batch("DELETE FROM funds; INSERT INTO funds VALUES ('f_b', 'Building', 0);").ok());
  app.ok("setup_church", {{"name", "Grace"}, {"admin_pin", "123456"}});
  EXPECT_EQ(app.text("SELECT group_concat(id) FROM funds"), "f_b");
}

TEST(UnlockSession, PinIsUsedExactlyAsTyped) {
  TestApp app;
  // Before setup the missing profile is reported, not the PIN.
  EXPECT_EQ(app.error("unlock_session", {{"admin_pin", "123456"}}), "Configure church profile first.");
  // The PIN is set with a space before and after it and stored untrimmed, so only the same spaced
  // text unlocks.
  app.ok("setup_church", {{"name", "Grace"}, {"admin_pin", " 123456 "}});
  for (const char* wrong : {"123456", " 123456", "", "x"}) {
    EXPECT_EQ(app.error("unlock_session", {{"admin_pin", wrong}}), "Invalid PIN.") << wrong;
  }
  EXPECT_EQ(app.ok("get_bootstrap_state")["session_unlocked"], false);
  app.ok("unlock_session", {{"admin_pin", " 123456 "}});
  EXPECT_EQ(app.ok("get_bootstrap_state")["session_unlocked"], true);
}

TEST(UnlockSession, UnparsableOrForeignStoredHashIsInvalidPin) {
  TestApp app;
  app.ok("setup_church", {{"name", "Grace"}, {"admin_pin", "123456"}});
  for (const char* stored : {"not a phc string", "$argon2id$v=19$m=19456,t=2,p=1$", "$scrypt$x$y"}) {
    // Each stored value is either not a complete PHC string or names another algorithm; unlocking
    // reports an invalid PIN rather than failing otherwise.
    ASSERT_TRUE(db::execute(app.raw_db(), "UPDATE church_profile SET admin_pin_hash = ?1", stored).ok());
    EXPECT_EQ(app.error("unlock_session", {{"admin_pin", "123456"}}), "Invalid PIN.") << stored;
  }
  // A stored value that is not text reads as no profile at all.
  ASSERT_TRUE(app.raw_db().execute_batch("UPDATE church_profile SET admin_pin_hash = x'3132'").ok());
  EXPECT_EQ(app.error("unlock_session", {{"admin_pin", "123456"}}), "Configure church profile first.");
}

TEST(Session, ExpiresOneNanosecondAfterEightHours) {
  TestApp app;
  app.setup_and_unlock();
  const core::Instant unlocked_at = app.clock().now();
  auto gate = [&] { return access::require_unlocked(app.state()); };

  // 28800 seconds is eight hours; at exactly that instant the session still counts as unlocked.
  app.clock().set(unlocked_at + seconds(28800));
  ASSERT_TRUE(gate().ok());
  EXPECT_EQ(gate().value(), "admin");
  EXPECT_EQ(app.ok("get_bootstrap_state")["session_unlocked"], true);

  // One nanosecond later the gate refuses and the bootstrap state reports locked.
  app.clock().set(unlocked_at + seconds(28800) + nanoseconds(1));
  ASSERT_FALSE(gate().ok());
  EXPECT_EQ(gate().error(), "Unlock with your admin PIN to make changes.");
  EXPECT_EQ(app.ok("get_bootstrap_state")["session_unlocked"], false);
  {
    auto session = app.state().lock_session();
    ASSERT_TRUE(session.ok());
    EXPECT_EQ((*session)->actor, "admin");  // expiry changes nothing stored
    EXPECT_TRUE((*session)->unlocked);
  }
}

TEST(Session, ReunlockRestartsTheEightHoursAndWrongPinKeepsIt) {
  TestApp app;
  app.setup_and_unlock();
  const core::Instant first = app.clock().now();
  app.clock().set(first + hours(1));
  // Re-unlocking at one hour moves the limit to nine hours; the wrong PIN at two hours leaves that
  // limit alone, as the checks at nine hours and one nanosecond past show.
  app.ok("unlock_session", {{"admin_pin", "123456"}});
  app.clock().set(first + hours(2));
  EXPECT_EQ(app.error("unlock_session", {{"admin_pin", "000000"}}), "Invalid PIN.");
  app.clock().set(first + hours(9));
  EXPECT_TRUE(access::require_unlocked(app.state()).ok());
  app.clock().set(first + hours(9) + nanoseconds(1));
  EXPECT_FALSE(access::require_unlocked(app.state()).ok());
}

TEST(Session, LockAlwaysLocks) {
  TestApp app;
  // Locking an already locked session succeeds and returns null.
  EXPECT_TRUE(app.ok("lock_session").is_null());  // already locked
  app.setup_and_unlock();
  app.ok("lock_session");
  EXPECT_EQ(access::require_unlocked(app.state()).error(), "Unlock with your admin PIN to make changes.");
  auto session = app.state().lock_session();
  ASSERT_TRUE(session.ok());
  EXPECT_EQ((*session)->actor, "");
  EXPECT_FALSE((*session)->unlocked_until.has_value());
}

TEST(Locks, AnExceptionWhileALockIsHeldLeavesItUsable) {
  TestApp db_thrown;
  // After an exception thrown while the database lock was held, the next commands still take the
  // lock and work.
  db_thrown.throw_holding_db_lock();
  EXPECT_EQ(db_thrown.ok("get_bootstrap_state")["church_configured"], false);
  db_thrown.ok("setup_church", {{"name", "Grace"}, {"admin_pin", "123456"}});
  db_thrown.ok("unlock_session", {{"admin_pin", "123456"}});
  EXPECT_TRUE(access::require_unlocked(db_thrown.state()).ok());

  // The session is locked again: what it held when the exception left is not trusted.
  TestApp session_thrown;
  session_thrown.setup_and_unlock();
  session_thrown.throw_holding_session_lock();
  EXPECT_EQ(session_thrown.ok("get_bootstrap_state")["session_unlocked"], false);
  EXPECT_EQ(access::require_unlocked(session_thrown.state()).error(), "Unlock with your admin PIN to make changes.");
  session_thrown.ok("unlock_session", {{"admin_pin", "123456"}});
  EXPECT_TRUE(access::require_unlocked(session_thrown.state()).ok());
}

TEST(SessionTest, AbsentLimitNeverExpires) {
  SessionState s{"admin", std::nullopt, true};
  // With no limit, even the largest instant counts as unlocked; clearing the flag locks it even at
  // the zero instant.
  EXPECT_TRUE(access::session_is_unlocked(s, core::Instant::max()));
  s.unlocked = false;
  EXPECT_FALSE(access::session_is_unlocked(s, core::Instant{}));
}

TEST(PinHash, SaltsDifferAndVerifyRoundTrips) {
  auto a = access::hash_admin_pin("secret-pin");
  auto b = access::hash_admin_pin("secret-pin");
  ASSERT_TRUE(a.ok() && b.ok());
  // Two hashes of the same PIN differ because each gets its own salt; the first still verifies,
  // while a one-character change does not.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(access::verify_admin_pin(*a, "secret-pin"));
  EXPECT_FALSE(access::verify_admin_pin(*a, "secret-pio"));
}

}  // namespace
}  // namespace awf::testing
