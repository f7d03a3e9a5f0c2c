#pragma once
// Connection settings for the length of an import that rewrites whole tables. With foreign keys
// on, every INSERT OR REPLACE keeps a statement journal; in memory it costs no temporary file
// writes, and a page cache that holds the rewritten tables spares re-reading their pages. Reads
// do not go through a map of the file: every page an import touches would stay mapped beside
// the cache. The connection's own settings come back when the guard ends, however it ended.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"

namespace awf::db {

class BulkWriteSettings {
 public:
  // The page cache in KiB: SQLite's own default at least, 256 MiB at most (a church of a
  // million gifts: its primary keys come in random order and fill most of that).
  static constexpr std::int64_t kMinCacheKiB = 2000;
  static constexpr std::int64_t kMaxCacheKiB = 262144;

  // The cache for an import of `input_bytes` of text: as large as the text, within the bounds.
  // A cache beyond the text's size buys little more speed, and bounding it so keeps an import's
  // peak memory a small multiple of what it reads. As a PRAGMA cache_size value (negative: KiB).
  static std::int64_t cache_size_for(std::size_t input_bytes);

  // Outside any transaction: SQLite refuses to change temp_store inside one. A setting that
  // cannot be read or changed is left as it was; the import then only runs slower.
  BulkWriteSettings(Connection& conn, std::size_t input_bytes);
  BulkWriteSettings(const BulkWriteSettings&) = delete;
  BulkWriteSettings& operator=(const BulkWriteSettings&) = delete;
  // Run after the import's transaction has ended.
  ~BulkWriteSettings();

 private:
  Connection& conn_;
  // The statements that put each changed setting back; empty for one left as it was.
  std::string restore_temp_store_;
  std::string restore_cache_size_;
  std::string restore_mmap_size_;
};

}  // namespace awf::db
