#include "online_import/sections.hpp"

#include <optional>
#include <string_view>

#include "core/random.hpp"
#include "online_import/online_file.hpp"

namespace awf::online_import {
namespace {

using nlohmann::json;

// Households and pledges are upserted rather than INSERT OR REPLACEd: a REPLACE deletes the
// old row first, and that delete fires ON DELETE SET NULL on members.household_id and
// contributions.pledge_id, silently unlinking records the file does not mention.
constexpr std::string_view kInsertHousehold =
    "INSERT INTO households (id, name, created_at, updated_at) VALUES (?1,?2,?3,?3)\n"
    "             ON CONFLICT(id) DO UPDATE SET name = excluded.name, created_at = excluded.created_at,"
    " updated_at = excluded.updated_at";

constexpr std::string_view kInsertMember =
    "INSERT OR REPLACE INTO members (id, household_id, first_name, last_name, email, phone, active, created_at, "
    "updated_at)\n"
    "                 VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?8)";
static_assert(kInsertMember.size() == 171);

constexpr std::string_view kInsertFund = "INSERT OR IGNORE INTO funds (id, name, sort_order) VALUES (?1,?2,?3)";

constexpr std::string_view kInsertContribution =
    "INSERT OR REPLACE INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, memo, "
    "status, created_at, updated_at)\n"
    "                         VALUES (?1,?2,?3,NULL,?4,?5,?6,?7,'POSTED',?8,?8)";
static_assert(kInsertContribution.size() == 218);

constexpr std::string_view kInsertPledge =
    "INSERT INTO pledges (id, member_id, fund_id, label, target_cents, start_date, end_date, created_at, "
    "updated_at)\n"
    "                 VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?8)\n"
    "                 ON CONFLICT(id) DO UPDATE SET member_id = excluded.member_id, fund_id = excluded.fund_id,"
    " label = excluded.label, target_cents = excluded.target_cents, start_date = excluded.start_date,"
    " end_date = excluded.end_date, created_at = excluded.created_at, updated_at = excluded.updated_at";

constexpr const char* kDefaultFundId = "fund_offering";
constexpr std::size_t kDateChars = 10;

std::optional<std::string_view> optional_text(const json& object, const char* key) {
  const std::string* value = string_field(object, key);
  return value ? std::optional<std::string_view>(*value) : std::nullopt;
}

// The element's string id, or a fresh identifier.
Result<std::string> id_or_new(const json& element) {
  if (const std::string* id = string_field(element, "id")) return *id;
  return core::new_uuid_v4();
}

std::string_view date_or_import_day(const json& object, const char* key, const std::string& ts) {
  const std::string* date = string_field(object, key);
  return leading_chars(date ? std::string_view(*date) : std::string_view(ts), kDateChars);
}

std::string_view mapped_fund(const CategoryMap& categories, const std::string& category) {
  const auto it = categories.find(category);
  return it == categories.end() ? std::string_view(kDefaultFundId) : std::string_view(it->second);
}

}  // namespace

Status write_households(db::Connection& conn, const json& root, const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertHousehold));
  for (const json& household : array_field(root, "households")) {
    AWF_TRY_ASSIGN(const std::string id, id_or_new(household));
    const std::string* name = string_field(household, "name");
    AWF_TRY(insert.bind_all(id, name ? std::string_view(*name) : std::string_view("Household"), ts));
    AWF_TRY(insert.execute());
  }
  return {};
}

Status write_people(db::Connection& conn, const json& root, const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertMember));
  for (const json& person : array_field(root, "people")) {
    const std::string* id = string_field(person, "id");
    if (!id) return fail("Person missing id.");
    AWF_TRY(insert.bind_all(*id, optional_text(person, "householdId"),
                            optional_text(person, "firstName").value_or(""),
                            optional_text(person, "lastName").value_or(""), optional_text(person, "email"),
                            optional_text(person, "phone"), !is_false_field(person, "active"), ts));
    AWF_TRY(insert.execute());
  }
  return {};
}

Status write_funds(db::Connection& conn, const json& root) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertFund));
  std::int64_t position = 0;
  for (const json& fund : array_field(root, "funds")) {
    AWF_TRY_ASSIGN(const std::string id, id_or_new(fund));
    const std::string* name = string_field(fund, "name");
    AWF_TRY(insert.bind_all(id, name ? std::string_view(*name) : std::string_view("Fund"), position++));
    AWF_TRY(insert.execute());
  }
  return {};
}

CategoryMap read_category_map(const json& root) {
  CategoryMap categories;
  for (const json& category : array_field(root, "givingCategories")) {
    const std::string* id = string_field(category, "id");
    const std::string* fund_id = string_field(category, "fundId");
    if (id && fund_id) categories.insert_or_assign(*id, *fund_id);
  }
  return categories;
}

Result<std::int64_t> write_contributions(db::Connection& conn, const json& root, const CategoryMap& categories,
                                         const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertContribution));
  std::int64_t written = 0;
  for (const json& batch : array_field(root, "contributionBatches")) {
    const std::string_view gift_date = date_or_import_day(batch, "date", ts);
    for (const json& gift : array_field(batch, "contributions")) {
      // A gift without a donor stops the import even when its amount would have been skipped.
      const std::string* member = string_field(gift, "personId");
      if (!member) return fail("Contribution missing personId.");
      const auto amount = integer_amount_field(gift, "amountCents");
      if (!amount || *amount <= 0) continue;
      AWF_TRY_ASSIGN(const std::string id, id_or_new(gift));
      const std::string* fund = string_field(gift, "fundId");
      const std::string category(optional_text(gift, "categoryId").value_or(""));
      AWF_TRY(insert.bind_all(id, *member, fund ? std::string_view(*fund) : mapped_fund(categories, category),
                              *amount, gift_date, optional_text(gift, "type").value_or("OTHER"),
                              optional_text(gift, "memo"), ts));
      AWF_TRY(insert.execute());
      ++written;
    }
  }
  return written;
}

Result<std::int64_t> write_pledges(db::Connection& conn, const json& root, const CategoryMap& categories,
                                   const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertPledge));
  std::int64_t written = 0;
  for (const json& pledge : array_field(root, "pledges")) {
    const std::string* member = string_field(pledge, "personId");
    if (!member) return fail("Pledge missing personId.");
    const auto target = integer_amount_field(pledge, "amountCents");
    if (!target || *target <= 0) continue;
    AWF_TRY_ASSIGN(const std::string id, id_or_new(pledge));
    const std::string category(optional_text(pledge, "categoryId").value_or(""));
    const std::string* notes = string_field(pledge, "notes");
    AWF_TRY(insert.bind_all(id, *member, mapped_fund(categories, category),
                            notes && !notes->empty() ? std::string_view(*notes) : std::string_view("Imported pledge"),
                            *target, date_or_import_day(pledge, "startDate", ts), optional_text(pledge, "endDate"),
                            ts));
    AWF_TRY(insert.execute());
    ++written;
  }
  return written;
}

}  // namespace awf::online_import
