/*
 * Writes each imported section by rereading the text from the start positions that
 * read_online_file recorded. for_each_element hands each element's fields indexed like the
 * matching key array. Each writer prepares one statement and binds and executes it once per
 * element. Missing ids become fresh UUIDs, dates fall back to the import timestamp, and a gift's
 * fund falls back through the category map to kDefaultFundId. The first failing element's status
 * ends the writer.
 */
#include "online_import/sections.hpp"

#include <array>
#include <string_view>

#include "core/random.hpp"
#include "db/import_statements.hpp"
#include "online_import/element_fields.hpp"

namespace awf::online_import {
namespace {

// ?8 fills both created_at and updated_at; the same id replaces an earlier row.
constexpr std::string_view kInsertMember =
    "INSERT OR REPLACE INTO members (id, household_id, first_name, last_name, email, phone, active, created_at, "
    "updated_at)\n"
    "                 VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?8)";
// The text is exact to the byte, its line break and indentation included; the length pins it
// against an edit or a reformatting that changes the whitespace inside the literal.
static_assert(kInsertMember.size() == 171);

// An existing fund id keeps its row and its sort order.
constexpr std::string_view kInsertFund = "INSERT OR IGNORE INTO funds (id, name, sort_order) VALUES (?1,?2,?3)";

constexpr std::string_view kInsertContribution =
    "INSERT OR REPLACE INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, memo, "
    "status, created_at, updated_at)\n"
    "                         VALUES (?1,?2,?3,NULL,?4,?5,?6,?7,'POSTED',?8,?8)";
// Exact to the byte, as kInsertMember.
static_assert(kInsertContribution.size() == 218);

constexpr const char* kDefaultFundId = "fund_offering";
// Dates keep their first ten characters, counted as Unicode characters by leading_chars.
constexpr std::size_t kDateChars = 10;

// The keys each element is read for, and their positions in the element's fields.
constexpr std::array<std::string_view, 2> kHouseholdKeys = {"id", "name"};
// Each enum below gives field positions in one of these arrays; reordering a key array requires
// changing its enum to match.
constexpr std::array<std::string_view, 7> kPersonKeys = {"id",    "householdId", "firstName", "lastName",
                                                         "email", "phone",       "active"};
constexpr std::array<std::string_view, 2> kFundKeys = {"id", "name"};
constexpr std::array<std::string_view, 2> kCategoryKeys = {"id", "fundId"};
constexpr std::array<std::string_view, 2> kBatchKeys = {"date", "contributions"};
constexpr std::array<std::string_view, 7> kGiftKeys = {"id",          "personId", "categoryId", "fundId",
                                                       "amountCents", "type",     "memo"};
constexpr std::array<std::string_view, 7> kPledgeKeys = {"id",    "personId",  "categoryId", "amountCents",
                                                         "notes", "startDate", "endDate"};
// kId serves every array, since each lists "id" first; kName is position 1 in the household and
// fund keys.
enum { kId = 0, kName = 1 };
enum { kHouseholdId = 1, kFirstName, kLastName, kEmail, kPhone, kActive };
enum { kFundId = 1 };
enum { kDate = 0, kGifts = 1 };
// kPersonId and kCategoryId also index kPledgeKeys, where personId and categoryId sit at the same
// positions 1 and 2.
enum { kPersonId = 1, kCategoryId, kGiftFundId, kGiftAmount, kType, kMemo };
enum { kPledgeAmount = 3, kNotes, kStartDate, kEndDate };

// The element's string id, or a fresh identifier.
Result<std::string> id_or_new(const Field& id) {
  // A numeric or missing id gets a new identifier, so importing the same text twice adds such rows
  // twice.
  if (const std::string* text = id.string()) return *text;
  return core::new_uuid_v4();
}

std::string_view date_or_import_day(const Field& date, const std::string& ts) {
  const std::string* text = date.string();
  // The view points into the field or into `ts`, so it is valid only while both live.
  return leading_chars(text ? std::string_view(*text) : std::string_view(ts), kDateChars);
}

std::string_view mapped_fund(const CategoryMap& categories, const Field& category) {
  const std::string* id = category.string();
  const auto it = categories.find(id ? *id : std::string());
  // An unmapped or non-string category yields the default fund; the view points into the map or
  // the constant.
  return it == categories.end() ? std::string_view(kDefaultFundId) : std::string_view(it->second);
}

}  // namespace

Status write_households(db::Connection& conn, const ReadFile& in, const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(db::kUpsertHousehold));
  return for_each_element(in.text, in.file.households_at, kHouseholdKeys, [&](const auto& household) -> Status {
    AWF_TRY_ASSIGN(const std::string id, id_or_new(household[kId]));
    // A missing or non-string name becomes "Household".
    AWF_TRY(insert.bind_all(id, household[kName].optional_text().value_or("Household"), ts, ts));
    AWF_TRY(insert.execute());
    return {};
  });
}

Status write_people(db::Connection& conn, const ReadFile& in, const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertMember));
  return for_each_element(in.text, in.file.people_at, kPersonKeys, [&](const auto& person) -> Status {
    const std::string* id = person[kId].string();
    // One person without a string id fails the whole import.
    if (!id) return fail("Person missing id.");
    AWF_TRY(insert.bind_all(*id, person[kHouseholdId].optional_text(), person[kFirstName].optional_text().value_or(""),
                            person[kLastName].optional_text().value_or(""), person[kEmail].optional_text(),
                            person[kPhone].optional_text(), !person[kActive].is_false(), ts));
    AWF_TRY(insert.execute());
    return {};
  });
}

Status write_funds(db::Connection& conn, const ReadFile& in) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertFund));
  std::int64_t position = 0;
  return for_each_element(in.text, in.file.funds_at, kFundKeys, [&](const auto& fund) -> Status {
    AWF_TRY_ASSIGN(const std::string id, id_or_new(fund[kId]));
    // sort_order follows array order from 0 and still advances when the insert is ignored.
    AWF_TRY(insert.bind_all(id, fund[kName].optional_text().value_or("Fund"), position++));
    AWF_TRY(insert.execute());
    return {};
  });
}

Result<CategoryMap> read_category_map(const ReadFile& in) {
  CategoryMap categories;
  AWF_TRY(for_each_element(in.text, in.file.categories_at, kCategoryKeys, [&](const auto& category) -> Status {
    const std::string* id = category[kId].string();
    const std::string* fund_id = category[kFundId].string();
    // Elements lacking either string are skipped; for a repeated category id, the last mapping
    // wins.
    if (id && fund_id) categories.insert_or_assign(*id, *fund_id);
    return {};
  }));
  return categories;
}

Result<std::int64_t> write_contributions(db::Connection& conn, const ReadFile& in, const CategoryMap& categories,
                                         const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertContribution));
  std::int64_t written = 0;
  AWF_TRY(for_each_element(in.text, in.file.batches_at, kBatchKeys, [&](const auto& batch) -> Status {
    // One date per batch, shared by all its gifts.
    const std::string_view gift_date = date_or_import_day(batch[kDate], ts);
    return for_each_element(in.text, batch[kGifts].array_start(), kGiftKeys, [&](const auto& gift) -> Status {
      // A gift without a donor stops the import even when its amount would have been skipped.
      const std::string* member = gift[kPersonId].string();
      if (!member) return fail("Contribution missing personId.");
      const auto amount = gift[kGiftAmount].integer_amount();
      // Zero, negative, fractional or out-of-range amounts are skipped silently, so `written` can
      // fall below the preview's contribution count.
      if (!amount || *amount <= 0) return {};
      AWF_TRY_ASSIGN(const std::string id, id_or_new(gift[kId]));
      const std::string* fund = gift[kGiftFundId].string();
      // An explicit string fundId takes precedence over the category mapping.
      AWF_TRY(insert.bind_all(id, *member, fund ? std::string_view(*fund) : mapped_fund(categories, gift[kCategoryId]),
                              *amount, gift_date, gift[kType].optional_text().value_or("OTHER"),
                              gift[kMemo].optional_text(), ts));
      AWF_TRY(insert.execute());
      ++written;
      return {};
    });
  }));
  return written;
}

Result<std::int64_t> write_pledges(db::Connection& conn, const ReadFile& in, const CategoryMap& categories,
                                   const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(db::kUpsertPledge));
  std::int64_t written = 0;
  AWF_TRY(for_each_element(in.text, in.file.pledges_at, kPledgeKeys, [&](const auto& pledge) -> Status {
    const std::string* member = pledge[kPersonId].string();
    // As with gifts, a missing donor fails the import before the amount is checked.
    if (!member) return fail("Pledge missing personId.");
    const auto target = pledge[kPledgeAmount].integer_amount();
    if (!target || *target <= 0) return {};
    AWF_TRY_ASSIGN(const std::string id, id_or_new(pledge[kId]));
    const std::string* notes = pledge[kNotes].string();
    AWF_TRY(insert.bind_all(id, *member, mapped_fund(categories, pledge[kCategoryId]),
                            notes && !notes->empty() ? std::string_view(*notes) : std::string_view("Imported pledge"),
                            *target, date_or_import_day(pledge[kStartDate], ts), pledge[kEndDate].optional_text(), ts,
                            ts));
    AWF_TRY(insert.execute());
    ++written;
    return {};
  }));
  return written;
}

}  // namespace awf::online_import
