#pragma once
// The settings of the program's own connection to its file, applied when it is opened and
// again whenever the file is opened anew.
#include <cstdint>

#include "core/result.hpp"
#include "db/connection.hpp"

namespace awf::db {

// How much of the file reads may map instead of copying page by page. The member list sums
// every posted gift of every member through an index of ~60 MB at a million gifts; through the
// 2 MB page cache each call read all of it again with one system call per page. Mapped, the
// pages stay in reach between calls and cost no allocation of the program's own. SQLite caps it
// at its build's limit.
inline constexpr std::int64_t kReadMapBytes = std::int64_t{2} << 30;

// Foreign keys on, and reads through a map of the file. A setting that cannot be made is left
// as it was: the connection then only reads slower.
Status apply_program_settings(Connection& conn);

}  // namespace awf::db
