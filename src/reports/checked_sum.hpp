#pragma once
// Totals added up outside SQLite: an overflow is reported with SQLite's own wording for the
// same condition instead of wrapping.
#include <cstdint>

#include "core/result.hpp"

namespace awf::reports {

inline constexpr const char* kIntegerOverflowText = "integer overflow";

inline Status add_cents(std::int64_t& total, std::int64_t amount) {
  if (__builtin_add_overflow(total, amount, &total)) return fail(kIntegerOverflowText);
  return {};
}

}  // namespace awf::reports
