#pragma once
// A clock that stands still until moved, so that timestamps and session expiry are tested at
// exact instants; safe to move from another thread.
#include <atomic>
#include <chrono>

#include "core/clock.hpp"

namespace awf::testing {

class ManualClock final : public core::Clock {
 public:
  explicit ManualClock(core::Instant start) : ns_(start.time_since_epoch().count()) {}
  core::Instant now() const override { return core::Instant(std::chrono::nanoseconds(ns_.load())); }
  void set(core::Instant t) { ns_.store(t.time_since_epoch().count()); }
  void advance(std::chrono::nanoseconds d) { ns_.fetch_add(d.count()); }

 private:
  std::atomic<long long> ns_;
};

}  // namespace awf::testing
