#pragma once
#include <string>

#include "core/clock.hpp"

namespace awf::core {

// RFC 3339 in UTC with offset "+00:00" and 0, 3, 6 or 9 fraction digits, the fewest that
// keep the instant exact (2026-01-02T03:04:05+00:00, …05.120+00:00, …05.000001+00:00).
std::string format_rfc3339(Instant t);

// One reading of the clock in that form.
inline std::string now_rfc3339(const Clock& clock) { return format_rfc3339(clock.now()); }

}  // namespace awf::core
