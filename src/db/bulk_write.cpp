#include "db/bulk_write.hpp"

#include <algorithm>

namespace awf::db {
namespace {

// "PRAGMA name = value" for the setting's current value, or empty when it cannot be read.
std::string current_setting(Connection& conn, const std::string& name) {
  Result<Statement> stmt = query_row(conn, "PRAGMA " + name);
  if (!stmt) return {};
  Result<std::int64_t> value = stmt->int64(0);
  if (!value) return {};
  return "PRAGMA " + name + " = " + std::to_string(*value);
}

// Changes a setting; returns the statement that restores it, empty when nothing changed.
std::string change_setting(Connection& conn, const std::string& name, const std::string& value) {
  std::string restore = current_setting(conn, name);
  if (restore.empty() || !conn.execute_batch("PRAGMA " + name + " = " + value)) return {};
  return restore;
}

}  // namespace

std::int64_t BulkWriteSettings::cache_size_for(std::size_t input_bytes) {
  // With 10 MiB of input, 10485760 / 1024 = 10240, giving -10240; with 100 KB the quotient is 97,
  // raised to -2000.
  const auto kib = static_cast<std::int64_t>(std::min<std::size_t>(input_bytes / 1024, kMaxCacheKiB));
  return -std::max(kib, kMinCacheKiB);
}

BulkWriteSettings::BulkWriteSettings(Connection& conn, std::size_t input_bytes) : conn_(conn) {
  // Inside a transaction all three restores stay empty, so the destructor does nothing.
  if (conn.in_transaction()) return;
  restore_temp_store_ = change_setting(conn, "temp_store", "MEMORY");
  restore_cache_size_ = change_setting(conn, "cache_size", std::to_string(cache_size_for(input_bytes)));
  restore_mmap_size_ = change_setting(conn, "mmap_size", "0");
}

BulkWriteSettings::~BulkWriteSettings() {
  if (!restore_mmap_size_.empty()) (void)conn_.execute_batch(restore_mmap_size_);
  if (!restore_cache_size_.empty()) (void)conn_.execute_batch(restore_cache_size_);
  if (!restore_temp_store_.empty() && !conn_.in_transaction()) (void)conn_.execute_batch(restore_temp_store_);
}

}  // namespace awf::db
