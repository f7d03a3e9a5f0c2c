#pragma once
// The source of "now" for every timestamp and session test; tests inject a fixed instant.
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

}  // namespace awf::core
