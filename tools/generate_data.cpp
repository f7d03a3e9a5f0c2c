/*
 * Builds deterministic church data from a seed, either as rows in a newly set-up database or as a
 * web-edition backup in JSON. Both paths seed an Rng and draw households, then people, then
 * pledges through the same helpers in the same order. One seed therefore gives the same ids,
 * names, household links and pledge owners in both forms, though the draws after that differ. The
 * database path runs setup_church through the request dispatcher first, then writes all rows in
 * one transaction, with each statement prepared once and rebound per row.
 */
#include "generate_data.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatch.hpp"
#include "core/timestamp.hpp"
#include "db/transaction.hpp"

namespace awf::tools {
namespace {

// splitmix64: tiny, fast and the same on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n)); }
  // Counts draws 0 to percent − 1 out of below(100), so chance(90) holds for 90 of the 100 values.
  bool chance(int percent) { return below(100) < percent; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    // N is the array's own size, so the index is always in range.
    return items[static_cast<std::size_t>(below(N))];
  }

  // Two 64-bit draws are printed as 8-4-4-4-12 hex digits, which is 36 characters plus the NUL in
  // buf. The third group's first digit is forced to 4, and lo's top two bits are set to 10, so the
  // fourth group starts with 8, 9, a or b. The result has the shape
  // xxxxxxxx-xxxx-4xxx-9xxx-xxxxxxxxxxxx of a version-4 UUID.
  std::string uuid() {
    const std::uint64_t hi = (next() & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
    const std::uint64_t lo = (next() & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return buf;
  }

 private:
  std::uint64_t state_;
};

// The names include non-ASCII letters (í, ø, ë, ć) and one last name with a space, so the
// generated rows carry UTF-8 and spaced names.
constexpr std::array<const char*, 24> kFirstNames{"Ada",    "Benedikt", "Chiara", "Dmitri", "Elin",  "Farah",
                                                  "Gustav", "Hana",     "Idris",  "Joelle", "Kwame", "Lucía",
                                                  "Mateus", "Nadia",    "Oskar",  "Priya",  "Quinn", "Rosalind",
                                                  "Søren",  "Tomasz",   "Ulla",   "Vikram", "Wren",  "Zoë"};
constexpr std::array<const char*, 20> kLastNames{
    "Abernathy", "Brightwater", "Castellanos",  "Dunmore",   "Eriksen",   "Fairweather", "Galloway",
    "Holloway",  "Ingram",      "Jovanović",    "Kettering", "Lindqvist", "Marlowe",     "Northcott",
    "Okonkwo",   "Pemberton",   "Quillfeather", "Rasmussen", "Sandoval",  "van Tassel"};
constexpr std::array<const char*, 4> kMethods{"CASH", "CHECK", "CARD", "ACH"};
constexpr std::array<const char*, 5> kPledgeLabels{"Building campaign", "Missions 2024", "Annual pledge",
                                                   "Youth retreat", "Roof repair"};
// Gifts and pledges draw from all five fund ids. write_rows inserts only fund_building and
// fund_youth, so the other three are expected to exist after setup.
constexpr std::array<const char*, 5> kFundIds{"fund_tithe", "fund_offering", "fund_missions", "fund_building",
                                              "fund_youth"};

using Days = std::chrono::sys_days;
const Days kFirstDay = std::chrono::year{2023} / 1 / 1;
// 2024 has 366 days, so random days fall from 2023-01-01 to 2023-01-01 + 1094 days, which is
// 2025-12-30.
constexpr int kDaySpan = 3 * 365;

// Produces a zero-padded year-month-day such as 2024-03-07, whose ten characters fit in buf.
std::string date_text(Days day) {
  const std::chrono::year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// A timestamp on `day` at a random second and millisecond, in the program's own form.
std::string stamp_on(Days day, Rng& rng) {
  // Seconds below 86400 and milliseconds below 1000 keep the stamp within the same day.
  const auto t =
      core::Instant(day) + std::chrono::seconds(rng.below(86400)) + std::chrono::milliseconds(rng.below(1000));
  return core::format_rfc3339(t);
}

Days random_day(Rng& rng) { return kFirstDay + std::chrono::days(rng.below(kDaySpan)); }

struct Person {
  std::string id;
  std::string household_id;  // empty: none
  std::string first;
  std::string last;
};

struct Pledge {
  std::string id;
  std::size_t person;
  std::string fund_id;
};

std::vector<std::string> make_ids(Rng& rng, int n) {
  std::vector<std::string> ids;
  ids.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ids.push_back(rng.uuid());
  return ids;
}

// About 90 in 100 people join a household drawn from households; when there are no households,
// every person is left without one.
std::vector<Person> make_people(Rng& rng, const std::vector<std::string>& households, int n) {
  std::vector<Person> people;
  people.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Person p{rng.uuid(), {}, rng.pick(kFirstNames), rng.pick(kLastNames)};
    if (!households.empty() && rng.chance(90))
      p.household_id = households[static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(households.size())))];
    people.push_back(std::move(p));
  }
  return people;
}

// Each pledge gets a random owner index and fund. With no people the loop stops at once, so below
// is never called with zero.
std::vector<Pledge> make_pledges(Rng& rng, std::size_t people, int n) {
  std::vector<Pledge> pledges;
  pledges.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n && people > 0; ++i)
    pledges.push_back(
        {rng.uuid(), static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(people))), rng.pick(kFundIds)});
  return pledges;
}

std::string email_of(const Person& p) { return p.first + "." + p.last + "@example.org"; }

// Two draws fill the three- and four-digit parts, giving for example +1 555 042 0917.
std::string phone_of(Rng& rng) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "+1 555 %03d %04d", static_cast<int>(rng.below(1000)),
                static_cast<int>(rng.below(10000)));
  return buf;
}

std::optional<std::string> maybe(bool present, std::string value) {
  return present ? std::optional<std::string>(std::move(value)) : std::nullopt;
}

// ?3 fills both created_at and updated_at, so a new household's two stamps are equal.
constexpr const char* kInsertHousehold =
    "INSERT INTO households (id, name, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)";
constexpr const char* kInsertMember =
    "INSERT INTO members (id, household_id, first_name, last_name, email, phone, active, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)";
// OR IGNORE leaves a fund whose id already exists as it was, so the insert does not fail on a
// database that already has that fund.
constexpr const char* kInsertFund = "INSERT OR IGNORE INTO funds (id, name, sort_order) VALUES (?1, ?2, ?3)";
constexpr const char* kInsertPledge =
    "INSERT INTO pledges (id, member_id, fund_id, label, target_cents, start_date, end_date, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)";
constexpr const char* kInsertGift =
    "INSERT INTO contributions (id, member_id, fund_id, pledge_id, amount_cents, gift_date, method, memo, status, "
    "voided_at, void_reason, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
// The actor is always the literal 'admin'; only the id, contribution, action, detail and time are
// bound.
constexpr const char* kInsertAudit =
    "INSERT INTO contribution_audit (id, contribution_id, action, actor, detail_json, created_at) "
    "VALUES (?1, ?2, ?3, 'admin', ?4, ?5)";

// Draws the whole plan in memory first, then inserts funds, households, members, pledges and gifts
// in that order, so each row's references are written before it. Any AWF_TRY failure returns
// before tx.commit, leaving the transaction uncommitted.
Status write_rows(db::Connection& conn, Rng& rng, const DataSize& size) {
  const std::vector<std::string> households = make_ids(rng, size.households);
  const std::vector<Person> people = make_people(rng, households, size.members);
  const std::vector<Pledge> pledges = make_pledges(rng, people.size(), size.pledges);

  AWF_TRY_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  AWF_TRY(db::execute(conn, kInsertFund, "fund_building", "Building Fund", std::int64_t{3}));
  AWF_TRY(db::execute(conn, kInsertFund, "fund_youth", "Youth Ministry", std::int64_t{4}));

  AWF_TRY_ASSIGN(db::Statement household, conn.prepare(kInsertHousehold));
  for (const std::string& id : households) {
    const std::string name = std::string("The ") + rng.pick(kLastNames) + " household";
    AWF_TRY(household.bind_all(id, name, stamp_on(random_day(rng), rng)));
    AWF_TRY(household.execute());
  }

  AWF_TRY_ASSIGN(db::Statement member, conn.prepare(kInsertMember));
  for (const Person& p : people) {
    const std::optional<std::string> hh = maybe(!p.household_id.empty(), p.household_id);
    // About 70 in 100 members get an email, 50 in 100 a phone and 95 in 100 are active. hh is
    // empty for people without a household.
    AWF_TRY(member.bind_all(p.id, hh, p.first, p.last, maybe(rng.chance(70), email_of(p)),
                            maybe(rng.chance(50), phone_of(rng)), rng.chance(95), stamp_on(random_day(rng), rng)));
    AWF_TRY(member.execute());
  }

  AWF_TRY_ASSIGN(db::Statement pledge, conn.prepare(kInsertPledge));
  for (const Pledge& pl : pledges) {
    const Days start = random_day(rng);
    // About 60 in 100 pledges end 365 days after they start; the rest have no end date.
    const std::optional<std::string> end = maybe(rng.chance(60), date_text(start + std::chrono::days(365)));
    AWF_TRY(pledge.bind_all(pl.id, people[pl.person].id, pl.fund_id, rng.pick(kPledgeLabels),
                            std::int64_t{10000} * (1 + rng.below(500)), date_text(start), end, stamp_on(start, rng)));
    AWF_TRY(pledge.execute());
  }

  AWF_TRY_ASSIGN(db::Statement gift, conn.prepare(kInsertGift));
  AWF_TRY_ASSIGN(db::Statement audit, conn.prepare(kInsertAudit));
  for (int i = 0; i < size.gifts; ++i) {
    const std::string id = rng.uuid();
    // Needs at least one person, since below(0) would divide by zero.
    std::string member_id = people[static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(people.size())))].id;
    std::string fund_id = rng.pick(kFundIds);
    std::optional<std::string> pledge_id;
    // About 10 in 100 gifts go toward a pledge, and those take the pledge's member and fund as
    // well, so the gift agrees with the pledge it pays.
    if (!pledges.empty() && rng.chance(10)) {
      const Pledge& pl = pledges[static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(pledges.size())))];
      pledge_id = pl.id;
      member_id = people[pl.person].id;
      fund_id = pl.fund_id;
    }
    // Amounts run from 500 to 50499 cents.
    const std::int64_t amount = 500 + rng.below(50000);
    const Days day = random_day(rng);
    const std::string gift_date = date_text(day);
    const std::string created = stamp_on(day, rng);
    // About 2 in 100 gifts are voided one day after the gift date. A voided gift's updated_at is
    // its void time; for the others it is the creation time.
    const bool voided = rng.chance(2);
    const std::optional<std::string> voided_at = maybe(voided, stamp_on(day + std::chrono::days(1), rng));
    const std::optional<std::string> reason = maybe(voided, "Entered twice");
    AWF_TRY(gift.bind_all(id, member_id, fund_id, pledge_id, amount, gift_date, rng.pick(kMethods),
                          maybe(rng.chance(5), "In memory of a friend"), voided ? "VOIDED" : "POSTED", voided_at,
                          reason, created, voided_at.value_or(created)));
    AWF_TRY(gift.execute());

    // The detail looks like {"amount_cents":1234,"gift_date":"2024-05-06"}. Each gift gets a
    // CREATE audit row stamped at its creation, and a voided gift also gets a VOID row stamped at
    // its void time.
    const std::string detail = "{\"amount_cents\":" + std::to_string(amount) + ",\"gift_date\":\"" + gift_date + "\"}";
    AWF_TRY(audit.bind_all(rng.uuid(), id, "CREATE", detail, created));
    AWF_TRY(audit.execute());
    if (voided) {
      AWF_TRY(audit.bind_all(rng.uuid(), id, "VOID", std::string("{\"reason\":\"Entered twice\"}"), *voided_at));
      AWF_TRY(audit.execute());
    }
  }
  // A single commit covers the whole data set, so the rows are kept only if it succeeds.
  return tx.commit();
}

}  // namespace

// Sets the church up through answer_request with kGeneratedPin, just as a user's request would,
// and returns its error text if that fails. Only after that does it seed the Rng, take the
// database lock and write the rows.
Status generate_church_data(AppState& state, const DataSize& size, std::uint64_t seed) {
  const bridge::Reply setup =
      answer_request(state, "setup_church", {{"name", "Grace Fellowship"}, {"admin_pin", kGeneratedPin}});
  if (!setup.ok()) return fail(setup.error());
  Rng rng(seed);
  AWF_TRY_ASSIGN(auto conn, state.lock_db());
  return write_rows(*conn, rng, size);
}

// ordered_json writes keys in the order they are inserted here, so the text is the same for every
// run with the same seed.
std::string generate_online_backup(const DataSize& size, std::uint64_t seed) {
  using nlohmann::ordered_json;
  Rng rng(seed);
  const std::vector<std::string> households = make_ids(rng, size.households);
  const std::vector<Person> people = make_people(rng, households, size.members);
  const std::vector<Pledge> pledges = make_pledges(rng, people.size(), size.pledges);

  // The organisation id is drawn after the pledges, so it and every draw after it differ from the
  // database path's draws.
  ordered_json root = {{"id", "org_" + rng.uuid()}, {"name", "Grace Fellowship Online"}};
  ordered_json& hh = root["households"] = ordered_json::array();
  for (const std::string& id : households)
    hh.push_back({{"id", id}, {"name", std::string("The ") + rng.pick(kLastNames) + " household"}});

  ordered_json& ps = root["people"] = ordered_json::array();
  for (const Person& p : people) {
    ordered_json person = {{"id", p.id}};
    if (!p.household_id.empty()) person["householdId"] = p.household_id;
    person["firstName"] = p.first;
    person["lastName"] = p.last;
    if (rng.chance(70)) person["email"] = email_of(p);
    if (rng.chance(50)) person["phone"] = phone_of(rng);
    person["active"] = rng.chance(95);
    ps.push_back(std::move(person));
  }

  // Only three funds are listed here; fund_offering appears only as cat_loose's fundId.
  root["funds"] = ordered_json::array({{{"id", "fund_tithe"}, {"name", "Tithes"}},
                                       {{"id", "fund_building"}, {"name", "Building Fund"}},
                                       {{"id", "fund_youth"}, {"name", "Youth Ministry"}}});
  root["givingCategories"] = ordered_json::array({{{"id", "cat_general"}, {"fundId", "fund_tithe"}},
                                                  {{"id", "cat_building"}, {"fundId", "fund_building"}},
                                                  {{"id", "cat_youth"}, {"fundId", "fund_youth"}},
                                                  {{"id", "cat_loose"}, {"fundId", "fund_offering"}}});
  // Gifts and pledges name a category, never a fund directly, and kTypes is lower case, unlike the
  // database path's kMethods.
  constexpr std::array<const char*, 4> kCategories{"cat_general", "cat_building", "cat_youth", "cat_loose"};
  constexpr std::array<const char*, 4> kTypes{"cash", "check", "card", "ach"};

  ordered_json& batches = root["contributionBatches"] = ordered_json::array();
  // Gifts are grouped 100 to a batch, each batch on one random day. For example, 250 gifts make
  // batches of 100, 100 and 50, and 0 gifts make no batch.
  constexpr int kPerBatch = 100;
  for (int done = 0; done < size.gifts;) {
    const Days day = random_day(rng);
    ordered_json batch = {{"id", "batch_" + rng.uuid()}, {"date", date_text(day) + "T10:00:00Z"}};
    ordered_json& gifts = batch["contributions"] = ordered_json::array();
    for (int k = 0; k < kPerBatch && done < size.gifts; ++k, ++done) {
      ordered_json g = {
          {"id", rng.uuid()},
          {"personId", people[static_cast<std::size_t>(rng.below(static_cast<std::int64_t>(people.size())))].id},
          {"categoryId", rng.pick(kCategories)},
          {"amountCents", 500 + rng.below(50000)},
          {"type", rng.pick(kTypes)}};
      if (rng.chance(5)) g["memo"] = "In memory of a friend";
      gifts.push_back(std::move(g));
    }
    batches.push_back(std::move(batch));
  }

  ordered_json& pl = root["pledges"] = ordered_json::array();
  for (const Pledge& p : pledges) {
    const Days start = random_day(rng);
    ordered_json pledge = {{"id", p.id},
                           {"personId", people[p.person].id},
                           {"categoryId", rng.pick(kCategories)},
                           {"amountCents", std::int64_t{10000} * (1 + rng.below(500))},
                           {"notes", rng.pick(kPledgeLabels)},
                           {"startDate", date_text(start) + "T00:00:00Z"}};
    // startDate carries a time, while endDate is a bare date 365 days later, present in about 60
    // in 100 pledges.
    if (rng.chance(60)) pledge["endDate"] = date_text(start + std::chrono::days(365));
    pl.push_back(std::move(pledge));
  }
  // These extra top-level fields have the same names as two of those the import preview in the
  // view reply test reports under unsupported_fields.
  root["accounts"] = ordered_json::array();
  root["stripeCustomerId"] = "cus_generated";
  return root.dump();
}

}  // namespace awf::tools
