/*
 * Checks how app::Guarded<int> behaves when an exception unwinds while a lock is held. If the
 * restore function returns true, the value is reset and later locks succeed; if it returns false,
 * later locks fail with the text given to lock. A lock that was moved out and released before the
 * throw neither restores nor poisons.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "app/guarded.hpp"

namespace awf::testing {
namespace {

using Guard = app::Guarded<int>;

bool reset_to_zero(int& value) noexcept {
  value = 0;
  return true;
}
bool cannot_restore(int&) noexcept { return false; }

// The value is written through the lock, then an exception is thrown inside the lock's scope. The
// lock is therefore destroyed during unwinding, with the value half-changed.
void throw_after_setting(Guard& guarded, int value) {
  try {
    auto lock = guarded.lock("poisoned");
    ASSERT_TRUE(lock.ok());
    **lock = value;
    throw std::runtime_error("half-changed");
  } catch (const std::runtime_error&) {
  }
}

TEST(Guarded, ExceptionWhileHeldRestoresTheValueOrPoisonsIt) {
  Guard restorable(&reset_to_zero, 5);
  throw_after_setting(restorable, 1);
  auto again = restorable.lock("poisoned");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(**again, 0);

  Guard unrestorable(&cannot_restore, 5);
  throw_after_setting(unrestorable, 1);
  auto refused = unrestorable.lock("poisoned");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "poisoned");
}

TEST(Guarded, MovedFromLockNeverRestoresOrPoisons) {
  Guard guarded(&cannot_restore, 0);
  std::optional<Guard::Lock> live;
  try {
    auto lock = guarded.lock("poisoned");
    ASSERT_TRUE(lock.ok());
    // The lock is moved into the optional, so only live holds it.
    live.emplace(std::move(*lock));
    **live = 2;
    live.reset();  // released normally, before anything is thrown
    // Only the moved-from lock is left to unwind; it no longer holds or owns anything.
    throw std::runtime_error("after release");
  } catch (const std::runtime_error&) {
  }
  auto again = guarded.lock("poisoned");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(**again, 2);
}

}  // namespace
}  // namespace awf::testing
