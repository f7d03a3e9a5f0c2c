#include "reports/totals_check.hpp"

#include "reports/checked_sum.hpp"

namespace awf::reports {
namespace {

constexpr const char* kPostedTotal = "SELECT SUM(amount_cents) FROM contributions WHERE status = 'POSTED'";

}  // namespace

Status check_gift_totals(db::Connection& conn) {
  // SQLite's SUM fails with "integer overflow" rather than wrapping.
  auto total = db::query_row(conn, kPostedTotal);
  if (total.ok()) return {};
  if (total.error() == kIntegerOverflowText) return fail(kGiftTotalsTooLargeText);
  return std::move(total).take_error();
}

}  // namespace awf::reports
