#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "app/guarded.hpp"

namespace awf::testing {
namespace {

using Guard = app::Guarded<int>;

TEST(Guarded, ExceptionWhileHeldPoisonsLaterLocks) {
  Guard guarded(0);
  try {
    auto lock = guarded.lock("poisoned");
    ASSERT_TRUE(lock.ok());
    **lock = 1;
    throw std::runtime_error("half-changed");
  } catch (const std::runtime_error&) {
  }
  auto again = guarded.lock("poisoned");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "poisoned");
}

TEST(Guarded, MovedFromLockNeverPoisons) {
  Guard guarded(0);
  std::optional<Guard::Lock> live;
  try {
    auto lock = guarded.lock("poisoned");
    ASSERT_TRUE(lock.ok());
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
