/*
 * Reads the system clock and casts it to the nanosecond precision of Instant.
 */
#include "core/clock.hpp"

namespace awf::core {

Instant SystemClock::now() const {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

}  // namespace awf::core
