#pragma once
// Connection settings for the length of an import that rewrites whole tables. With foreign keys
// on, every INSERT OR REPLACE keeps a statement journal; in memory it costs no temporary file
// writes, and a page cache that holds the rewritten tables spares re-reading their pages. The
// connection's own settings come back when the guard ends, however the import ended.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"

namespace awf::db {

class BulkWriteSettings {
 public:
  // About 64 MiB of page cache: a negative cache_size counts KiB.
  static constexpr std::int64_t kCacheSize = -65536;

  // Outside any transaction: SQLite refuses to change temp_store inside one. A setting that
  // cannot be read or changed is left as it was; the import then only runs slower.
  explicit BulkWriteSettings(Connection& conn);
  BulkWriteSettings(const BulkWriteSettings&) = delete;
  BulkWriteSettings& operator=(const BulkWriteSettings&) = delete;
  // Run after the import's transaction has ended.
  ~BulkWriteSettings();

 private:
  Connection& conn_;
  // The statements that put each changed setting back; empty for one left as it was.
  std::string restore_temp_store_;
  std::string restore_cache_size_;
};

}  // namespace awf::db
