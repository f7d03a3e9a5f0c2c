#pragma once
// The record tables' foreign keys, checked by a replace import itself as each row goes into the
// new file. Every parent table is written whole before its children, so a row's key holds when
// an earlier row of the parent table had that id: the same answer SQLite's own check of the
// row's statement gives, without a lookup in the parent's index on a page that the load has long
// pushed out of the cache.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "backup/document.hpp"
#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::backup {

// A set of texts compared byte for byte, each stored once in large blocks: a million gift ids
// take about 85 MB, where a set of strings would take twice that in a million allocations.
class KeySet {
 public:
  bool contains(std::string_view key) const;
  void insert(std::string_view key);

 private:
  // A slot holds the key's whole hash and where its bytes are stored, so a probe reads the
  // stored bytes only when the hashes agree, and nothing else: a million gift ids lie far beyond
  // the processor's caches, and each read there is a miss.
  struct Slot {
    std::uint64_t hash = 0;
    const char* data = nullptr;  // never null once the slot holds a key
    std::size_t size = 0;
  };
  // The key's slot, or the empty one it would take.
  std::size_t find_slot(std::string_view key, std::uint64_t hash) const;
  void grow();
  std::string_view store(std::string_view key);

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_left_ = 0;
  char* block_end_ = nullptr;
  std::size_t count_ = 0;
  std::vector<Slot> slots_;
};

// Whether the file's foreign keys are exactly the ones RecordKeys checks, each checked at its
// own statement's end: otherwise SQLite has to check them itself.
Result<bool> record_keys_are_known(db::Connection& conn);

// The ids written so far to each parent table, and the test of each row against them.
class RecordKeys {
 public:
  // Starts from the funds the file keeps.
  static Result<RecordKeys> for_kept_funds(db::Connection& conn);

  // Whether the keys of a row just written name rows written before it; when they do and the row
  // was stored (`stored`: its statement changed a row), its own id is taken as a parent's.
  bool admit(const HouseholdRow& row, bool stored);
  bool admit(const MemberRow& row, bool stored);
  bool admit(const FundRow& row, bool stored);
  bool admit(const PledgeRow& row, bool stored);
  bool admit(const ContributionRow& row, bool stored);
  bool admit(const AuditRow& row, bool stored);

 private:
  KeySet households_;
  KeySet members_;
  KeySet funds_;
  KeySet pledges_;
  KeySet contributions_;
};

}  // namespace awf::backup
