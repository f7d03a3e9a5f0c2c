#pragma once
// Keeps every total the reports and the main screen add up inside 64 bits, so that no sequence
// of accepted gifts, corrections and imports can make them fail. Gifts typed in are capped at
// kMaxEntryCents, and every write that adds to the posted gifts checks their sum before it
// commits: one gift below the cap can still tip an imported total over.
#include <cstdint>

#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

// $1,000,000,000.00: no real gift or pledge comes near it, and a sum of gifts at this ceiling
// reaches the 64-bit limit (9223372036854775807 cents) only past 92 million gifts, far beyond
// any church's records. Pledge targets are never summed; they share the cap for one rule.
inline constexpr std::int64_t kMaxEntryCents = 100'000'000'000;

// SQLite's wording when a SUM leaves 64 bits; sums added up outside SQLite say the same.
inline constexpr const char* kIntegerOverflowText = "integer overflow";

// What each kind of write is refused with when it would carry the posted total past 64 bits.
inline constexpr const char* kGiftTotalsTooLargeText =
    "Backup refused: its posted gifts add up to more than $92,233,720,368,547,758.07.";
inline constexpr const char* kEntryTotalsTooLargeText =
    "Gift refused: the church's posted gifts would add up to more than $92,233,720,368,547,758.07.";

// Every report total is a sum of posted gifts, all positive, so none can overflow while the
// sum of all posted gifts does not. Run inside the writing command's transaction, after its
// writes and before COMMIT, so that a refusal leaves nothing behind. The caller holds the
// database lock.
Status check_gift_totals(db::Connection& conn, const char* refusal = kGiftTotalsTooLargeText);

// `error` unchanged, or `refusal` in place of the overflow of a sum of posted gifts.
Error refuse_total_overflow(Error error, const char* refusal);

}  // namespace awf::db
