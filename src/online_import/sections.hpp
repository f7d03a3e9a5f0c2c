#pragma once
// Writers for each imported section of a web-edition file, run inside the import's transaction
// in the order households, people, funds, contributions, pledges so foreign keys resolve.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.hpp"
#include "db/connection.hpp"
#include "online_import/online_file.hpp"

namespace awf::online_import {

// Giving category id -> fund id, built from `givingCategories` for one import.
using CategoryMap = std::unordered_map<std::string, std::string>;

// The text is one that read_online_file accepted, and `file` what it found there.
struct ReadFile {
  std::string_view text;
  const OnlineFile& file;
};

// `ts` is the import's one timestamp: created_at/updated_at of every row and the fallback date.
Status write_households(db::Connection& conn, const ReadFile& in, const std::string& ts);
Status write_people(db::Connection& conn, const ReadFile& in, const std::string& ts);
Status write_funds(db::Connection& conn, const ReadFile& in);
Result<CategoryMap> read_category_map(const ReadFile& in);
// These two return the number of rows written; elements without a positive integer amount are skipped.
Result<std::int64_t> write_contributions(db::Connection& conn, const ReadFile& in, const CategoryMap& categories,
                                         const std::string& ts);
Result<std::int64_t> write_pledges(db::Connection& conn, const ReadFile& in, const CategoryMap& categories,
                                   const std::string& ts);

}  // namespace awf::online_import
