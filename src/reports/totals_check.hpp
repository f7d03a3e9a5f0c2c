#pragma once
// Keeps every total the reports and the main screen add up inside 64 bits, so that no accepted
// gift or import can make them fail. Gifts typed in are capped at kMaxEntryCents; an import,
// whose rows are taken as they stand, is checked as a whole before it commits.
#include <cstdint>

#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::reports {

// $1,000,000,000.00: no real gift or pledge comes near it, and a sum of gifts at this ceiling
// reaches the 64-bit limit (9223372036854775807 cents) only past 92 million gifts, far beyond
// any church's records. Pledge targets are never summed; they share the cap for one rule.
inline constexpr std::int64_t kMaxEntryCents = 100'000'000'000;

inline constexpr const char* kGiftTotalsTooLargeText =
    "Backup refused: its posted gifts add up to more than $92,233,720,368,547,758.07.";

// Every report total is a sum of posted gifts, all positive, so none can overflow while the
// sum of all posted gifts does not. Run inside the import's transaction, after its writes and
// before COMMIT, so that a refusal leaves nothing behind. The caller holds the database lock.
Status check_gift_totals(db::Connection& conn);

}  // namespace awf::reports
