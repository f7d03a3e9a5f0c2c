/*
 * Checks a replace import's record foreign keys in memory instead of through SQLite.
 * record_keys_are_known first confirms that the file's foreign keys are exactly the seven listed
 * ones and that no table uses deferral or collation. RecordKeys then tests each written row
 * against the ids stored before it. KeySet holds those ids in an open-addressed, power-of-two
 * table with linear probing, kept at most half full, whose slots point into append-only byte
 * blocks.
 */
#include "backup/import_keys.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/rows.hpp"

namespace awf::backup {
namespace {

// Each foreign key of the file as "child|column|parent|parent column|column type|parent
// column type"; a key of several columns gives one line per column.
constexpr std::string_view kForeignKeys = R"SQL(SELECT m.name || '|' || f."from" || '|' || f."table" || '|' ||
  coalesce(f."to", '') || '|' ||
  coalesce((SELECT c.type FROM pragma_table_info(m.name) AS c WHERE c.name = f."from"), '') || '|' ||
  coalesce((SELECT p.type FROM pragma_table_info(f."table") AS p WHERE p.name = f."to"), '')
FROM sqlite_master AS m JOIN pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table')SQL";

// Sorted. Every key and parent key is TEXT, compared as stored: byte for byte.
constexpr std::array<std::string_view, 7> kKnownForeignKeys{
    "contribution_audit|contribution_id|contributions|id|TEXT|TEXT",
    "contributions|fund_id|funds|id|TEXT|TEXT",
    "contributions|member_id|members|id|TEXT|TEXT",
    "contributions|pledge_id|pledges|id|TEXT|TEXT",
    "members|household_id|households|id|TEXT|TEXT",
    "pledges|fund_id|funds|id|TEXT|TEXT",
    "pledges|member_id|members|id|TEXT|TEXT",
};

// A deferred key is checked at COMMIT and a collation changes what equal means; either would
// make the check here answer differently.
constexpr std::string_view kOtherKeyRules =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND (sql LIKE '%DEFERRABLE%' OR sql LIKE '%COLLATE%')";

// Only ids stored as text are seeded, matching the byte-for-byte TEXT comparison of the known
// keys.
constexpr std::string_view kKeptFundIds = "SELECT id FROM funds WHERE typeof(id) = 'text'";

// Each new block holds 1 MiB, or one byte more than a longer key.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

Result<std::string> first_text(const db::Statement& row) { return row.text(0); }

bool holds(const KeySet& parents, const std::optional<std::string>& key) { return !key || parents.contains(*key); }

std::uint64_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

// Starts at the hash's low bits and steps one slot at a time, wrapping around; the loop ends only
// because the table is never full. With 64 slots, a hash ending in 0x47 starts at slot 7.
std::size_t KeySet::find_slot(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.data == nullptr) return at;
    if (slot.hash == hash && std::string_view(slot.data, slot.size) == key) return at;
  }
}

bool KeySet::contains(std::string_view key) const {
  // An empty set has no slots, and find_slot's mask would then be all ones, so the size is checked
  // first.
  return !slots_.empty() && slots_[find_slot(key, hash_of(key))].data != nullptr;
}

// Grows before probing, so the slot found stays valid. The first key grows 0 slots to 64, and the
// 33rd grows 64 to 128, because (32+1)*2 = 66 exceeds 64.
void KeySet::insert(std::string_view key) {
  // At most half full, so a probe meets an empty slot soon.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hash = hash_of(key);
  const std::size_t at = find_slot(key, hash);
  // A key already present is neither stored again nor counted.
  if (slots_[at].data != nullptr) return;
  const std::string_view stored = store(key);
  slots_[at] = Slot{hash, stored.data(), stored.size()};
  ++count_;
}

void KeySet::grow() {
  // Rehashes from each slot's kept hash without reading key bytes. The entries are distinct, so
  // only an empty slot is looked for, and the stored bytes do not move.
  const std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.data == nullptr) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].data != nullptr) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

// The bytes kept in the current block, which always has a byte left after them: an empty key's
// place is then never null.
std::string_view KeySet::store(std::string_view key) {
  // A key that does not fit leaves the rest of the old block unused; blocks are never freed or
  // moved while the set lives, so earlier views stay valid.
  if (key.size() >= block_left_) {
    const std::size_t size = std::max(kBlockBytes, key.size() + 1);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    block_end_ = blocks_.back().get();
    block_left_ = size;
  }
  // An empty key's data may be null, so nothing is copied for it.
  if (!key.empty()) std::memcpy(block_end_, key.data(), key.size());
  const std::string_view stored(block_end_, key.size());
  block_end_ += key.size();
  block_left_ -= key.size();
  return stored;
}

Result<bool> record_keys_are_known(db::Connection& conn) {
  {
    AWF_TRY_ASSIGN(db::Statement other_rules, conn.prepare(kOtherKeyRules));
    AWF_TRY_ASSIGN(const bool found, other_rules.step());
    if (found) return false;
  }
  AWF_TRY_ASSIGN(db::Statement list, conn.prepare(kForeignKeys));
  AWF_TRY_ASSIGN(std::vector<std::string> keys, db::collect_rows(list, first_text));
  // Sorting makes the comparison independent of order, and equal also needs the same count, so a
  // missing, extra or repeated key line gives false.
  std::ranges::sort(keys);
  return std::ranges::equal(keys, kKnownForeignKeys);
}

// Funds already in the file count as parents before any row is written.
Result<RecordKeys> RecordKeys::for_kept_funds(db::Connection& conn) {
  AWF_TRY_ASSIGN(db::Statement funds, conn.prepare(kKeptFundIds));
  AWF_TRY_ASSIGN(const std::vector<std::string> ids, db::collect_rows(funds, first_text));
  RecordKeys keys;
  for (const std::string& id : ids) keys.funds_.insert(id);
  return keys;
}

bool RecordKeys::admit(const HouseholdRow& row, bool stored) {
  if (stored) households_.insert(row.id);
  return true;
}

bool RecordKeys::admit(const MemberRow& row, bool stored) {
  if (!holds(households_, row.household_id)) return false;
  if (stored) members_.insert(row.id);
  return true;
}

bool RecordKeys::admit(const FundRow& row, bool stored) {
  if (stored) funds_.insert(row.id);
  return true;
}

bool RecordKeys::admit(const PledgeRow& row, bool stored) {
  if (!members_.contains(row.member_id) || !funds_.contains(row.fund_id)) return false;
  if (stored) pledges_.insert(row.id);
  return true;
}

bool RecordKeys::admit(const ContributionRow& row, bool stored) {
  if (!members_.contains(row.member_id) || !funds_.contains(row.fund_id) || !holds(pledges_, row.pledge_id))
    return false;
  if (stored) contributions_.insert(row.id);
  return true;
}

// Audit rows are never parents, so `stored` is unused and nothing is recorded.
bool RecordKeys::admit(const AuditRow& row, bool) { return contributions_.contains(row.contribution_id); }

}  // namespace awf::backup
