/*
 * Turns foreign keys on, failing if that is refused, then asks for a read map, ignoring any
 * failure.
 */
#include "db/program_settings.hpp"

#include <string>

namespace awf::db {

Status apply_program_settings(Connection& conn) {
  AWF_TRY(conn.execute_batch("PRAGMA foreign_keys = ON"));
  (void)conn.execute_batch("PRAGMA mmap_size = " + std::to_string(kReadMapBytes));
  return {};
}

}  // namespace awf::db
