#pragma once
// Totals added up outside SQLite: an overflow is reported with SQLite's own wording for the
// same condition instead of wrapping.
#include <cstdint>
#include <limits>

#include "core/result.hpp"
#include "db/gift_totals.hpp"

namespace awf::reports {

inline Status add_cents(std::int64_t& total, std::int64_t amount) {
  using limits = std::numeric_limits<std::int64_t>;
  if ((amount > 0 && total > limits::max() - amount) || (amount < 0 && total < limits::min() - amount)) {
    return fail(db::kIntegerOverflowText);
  }
  total += amount;
  return {};
}

}  // namespace awf::reports
