#include "db/gift_totals.hpp"

namespace awf::db {
namespace {

constexpr const char* kPostedTotal = "SELECT SUM(amount_cents) FROM contributions WHERE status = 'POSTED'";

}  // namespace

Status check_gift_totals(db::Connection& conn, const char* refusal) {
  // SQLite's SUM fails with "integer overflow" rather than wrapping.
  auto total = db::query_row(conn, kPostedTotal);
  if (total.ok()) return {};
  return refuse_total_overflow(std::move(total).take_error(), refusal);
}

Error refuse_total_overflow(Error error, const char* refusal) {
  if (error.text == kIntegerOverflowText) return fail(refusal);
  return error;
}

}  // namespace awf::db
