#pragma once
// The source of "now" for every timestamp and session test; tests inject a fixed instant.
#include <atomic>
#include <chrono>

namespace awf::core {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
 public:
  Instant now() const override;
};

// A clock that stands still until moved; safe to move from another thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Instant start) : ns_(start.time_since_epoch().count()) {}
  Instant now() const override { return Instant(std::chrono::nanoseconds(ns_.load())); }
  void set(Instant t) { ns_.store(t.time_since_epoch().count()); }
  void advance(std::chrono::nanoseconds d) { ns_.fetch_add(d.count()); }

 private:
  std::atomic<long long> ns_;
};

}  // namespace awf::core
