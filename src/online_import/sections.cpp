#include "online_import/sections.hpp"

#include <string_view>
#include <type_traits>

#include "core/random.hpp"
#include "db/import_statements.hpp"
#include "online_import/element_fields.hpp"

namespace awf::online_import {
namespace {

constexpr std::string_view kInsertMember =
    "INSERT OR REPLACE INTO members (id, household_id, first_name, last_name, email, phone, active, created_at, "
    "updated_at)\n"
    "                 VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?8)";
// The text is exact to the byte, its line break and indentation included; the length pins it
// against an edit or a reformatting that changes the whitespace inside the literal.
static_assert(kInsertMember.size() == 171);

constexpr std::string_view kInsertFund = "INSERT OR IGNORE INTO funds (id, name, sort_order) VALUES (?1,?2,?3)";

constexpr std::string_view kInsertContribution =
    "INSERT OR REPLACE INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, memo, "
    "status, created_at, updated_at)\n"
    "                         VALUES (?1,?2,?3,NULL,?4,?5,?6,?7,'POSTED',?8,?8)";
// Exact to the byte, as kInsertMember.
static_assert(kInsertContribution.size() == 218);

constexpr const char* kDefaultFundId = "fund_offering";
constexpr std::size_t kDateChars = 10;

// Each element as it is read: the fields the import uses, each beside the key it comes from.
struct Household {
  Field id, name;
};
constexpr auto record_fields(std::type_identity<Household>) {
  using E = Household;
  return core::describe<E>("Household", core::field<&E::id>("id"), core::field<&E::name>("name"));
}

struct Person {
  Field id, household_id, first_name, last_name, email, phone, active;
};
constexpr auto record_fields(std::type_identity<Person>) {
  using E = Person;
  return core::describe<E>("Person", core::field<&E::id>("id"), core::field<&E::household_id>("householdId"),
                           core::field<&E::first_name>("firstName"), core::field<&E::last_name>("lastName"),
                           core::field<&E::email>("email"), core::field<&E::phone>("phone"),
                           core::field<&E::active>("active"));
}

struct Fund {
  Field id, name;
};
constexpr auto record_fields(std::type_identity<Fund>) {
  using E = Fund;
  return core::describe<E>("Fund", core::field<&E::id>("id"), core::field<&E::name>("name"));
}

struct Category {
  Field id, fund_id;
};
constexpr auto record_fields(std::type_identity<Category>) {
  using E = Category;
  return core::describe<E>("Category", core::field<&E::id>("id"), core::field<&E::fund_id>("fundId"));
}

struct Batch {
  Field date, gifts;
};
constexpr auto record_fields(std::type_identity<Batch>) {
  using E = Batch;
  return core::describe<E>("Batch", core::field<&E::date>("date"), core::field<&E::gifts>("contributions"));
}

struct Gift {
  Field id, person_id, category_id, fund_id, amount, type, memo;
};
constexpr auto record_fields(std::type_identity<Gift>) {
  using E = Gift;
  return core::describe<E>("Gift", core::field<&E::id>("id"), core::field<&E::person_id>("personId"),
                           core::field<&E::category_id>("categoryId"), core::field<&E::fund_id>("fundId"),
                           core::field<&E::amount>("amountCents"), core::field<&E::type>("type"),
                           core::field<&E::memo>("memo"));
}

struct Pledge {
  Field id, person_id, category_id, amount, notes, start_date, end_date;
};
constexpr auto record_fields(std::type_identity<Pledge>) {
  using E = Pledge;
  return core::describe<E>("Pledge", core::field<&E::id>("id"), core::field<&E::person_id>("personId"),
                           core::field<&E::category_id>("categoryId"), core::field<&E::amount>("amountCents"),
                           core::field<&E::notes>("notes"), core::field<&E::start_date>("startDate"),
                           core::field<&E::end_date>("endDate"));
}

// The element's string id, or a fresh identifier.
Result<std::string> id_or_new(const Field& id) {
  if (const std::string* text = id.string()) return *text;
  return core::new_uuid_v4();
}

std::string_view date_or_import_day(const Field& date, const std::string& ts) {
  const std::string* text = date.string();
  return leading_chars(text ? std::string_view(*text) : std::string_view(ts), kDateChars);
}

std::string_view mapped_fund(const CategoryMap& categories, const Field& category) {
  const std::string* id = category.string();
  const auto it = categories.find(id ? *id : std::string());
  return it == categories.end() ? std::string_view(kDefaultFundId) : std::string_view(it->second);
}

}  // namespace

Status write_households(db::Connection& conn, const ReadFile& in, const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(db::kUpsertHousehold));
  return for_each_element<Household>(in.text, in.file.households_at, [&](const Household& household) -> Status {
    AWF_TRY_ASSIGN(const std::string id, id_or_new(household.id));
    AWF_TRY(insert.bind_all(id, household.name.optional_text().value_or("Household"), ts, ts));
    AWF_TRY(insert.execute());
    return {};
  });
}

Status write_people(db::Connection& conn, const ReadFile& in, const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertMember));
  return for_each_element<Person>(in.text, in.file.people_at, [&](const Person& person) -> Status {
    const std::string* id = person.id.string();
    if (!id) return fail("Person missing id.");
    AWF_TRY(insert.bind_all(*id, person.household_id.optional_text(), person.first_name.optional_text().value_or(""),
                            person.last_name.optional_text().value_or(""), person.email.optional_text(),
                            person.phone.optional_text(), !person.active.is_false(), ts));
    AWF_TRY(insert.execute());
    return {};
  });
}

Status write_funds(db::Connection& conn, const ReadFile& in) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertFund));
  std::int64_t position = 0;
  return for_each_element<Fund>(in.text, in.file.funds_at, [&](const Fund& fund) -> Status {
    AWF_TRY_ASSIGN(const std::string id, id_or_new(fund.id));
    AWF_TRY(insert.bind_all(id, fund.name.optional_text().value_or("Fund"), position++));
    AWF_TRY(insert.execute());
    return {};
  });
}

Result<CategoryMap> read_category_map(const ReadFile& in) {
  CategoryMap categories;
  AWF_TRY(for_each_element<Category>(in.text, in.file.categories_at, [&](const Category& category) -> Status {
    const std::string* id = category.id.string();
    const std::string* fund_id = category.fund_id.string();
    if (id && fund_id) categories.insert_or_assign(*id, *fund_id);
    return {};
  }));
  return categories;
}

Result<std::int64_t> write_contributions(db::Connection& conn, const ReadFile& in, const CategoryMap& categories,
                                         const std::string& ts) {
  AWF_TRY_ASSIGN(db::Statement insert, conn.prepare(kInsertContribution));
  std::int64_t written = 0;
  AWF_TRY(for_each_element<Batch>(in.text, in.file.batches_at, [&](const Batch& batch) -> Status {
    const std::string_view gift_date = date_or_import_day(batch.date, ts);
    return for_each_element<Gift>(in.text, batch.gifts.array_start(), [&](const Gift& gift) -> Status {
      // A gift without a donor stops the import even when its amount would have been skipped.
      const std::string* member = gift.person_id.string();
      if (!member) return fail("Contribution missing personId.");
      const auto amount = gift.amount.integer_amount();
      if (!amount || *amount <= 0) return {};
      AWF_TRY_ASSIGN(const std::string id, id_or_new(gift.id));
      const std::string* fund = gift.fund_id.string();
      AWF_TRY(insert.bind_all(id, *member, fund ? std::string_view(*fund) : mapped_fund(categories, gift.category_id),
                              *amount, gift_date, gift.type.optional_text().value_or("OTHER"),
                              gift.memo.optional_text(), ts));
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
  AWF_TRY(for_each_element<Pledge>(in.text, in.file.pledges_at, [&](const Pledge& pledge) -> Status {
    const std::string* member = pledge.person_id.string();
    if (!member) return fail("Pledge missing personId.");
    const auto target = pledge.amount.integer_amount();
    if (!target || *target <= 0) return {};
    AWF_TRY_ASSIGN(const std::string id, id_or_new(pledge.id));
    const std::string* notes = pledge.notes.string();
    AWF_TRY(insert.bind_all(id, *member, mapped_fund(categories, pledge.category_id),
                            notes && !notes->empty() ? std::string_view(*notes) : std::string_view("Imported pledge"),
                            *target, date_or_import_day(pledge.start_date, ts), pledge.end_date.optional_text(), ts,
                            ts));
    AWF_TRY(insert.execute());
    ++written;
    return {};
  }));
  return written;
}

}  // namespace awf::online_import
