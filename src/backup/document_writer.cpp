#include "backup/document_writer.hpp"

namespace awf::backup {

using json::JsonWriter;

namespace {

void write(json::JsonWriter& w, const HouseholdRow& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("name", r.name);
  w.member("created_at", r.created_at);
  w.member("updated_at", r.updated_at);
  w.end_object();
}

void write(json::JsonWriter& w, const MemberRow& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("household_id", r.household_id);
  w.member("first_name", r.first_name);
  w.member("last_name", r.last_name);
  w.member("email", r.email);
  w.member("phone", r.phone);
  w.member("active", r.active);
  w.member("created_at", r.created_at);
  w.member("updated_at", r.updated_at);
  w.end_object();
}

void write(json::JsonWriter& w, const FundRow& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("name", r.name);
  w.member("sort_order", r.sort_order);
  w.end_object();
}

void write(json::JsonWriter& w, const PledgeRow& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("member_id", r.member_id);
  w.member("fund_id", r.fund_id);
  w.member("label", r.label);
  w.member("target_cents", r.target_cents);
  w.member("start_date", r.start_date);
  w.member("end_date", r.end_date);
  w.member("created_at", r.created_at);
  w.member("updated_at", r.updated_at);
  w.end_object();
}

void write(json::JsonWriter& w, const ContributionRow& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("member_id", r.member_id);
  w.member("fund_id", r.fund_id);
  w.member("pledge_id", r.pledge_id);
  w.member("amount_cents", r.amount_cents);
  w.member("gift_date", r.gift_date);
  w.member("method", r.method);
  w.member("memo", r.memo);
  w.member("status", r.status);
  w.member("voided_at", r.voided_at);
  w.member("void_reason", r.void_reason);
  w.member("created_at", r.created_at);
  w.member("updated_at", r.updated_at);
  w.end_object();
}

void write(json::JsonWriter& w, const AuditRow& r) {
  w.begin_object();
  w.member("id", r.id);
  w.member("contribution_id", r.contribution_id);
  w.member("action", r.action);
  w.member("actor", r.actor);
  w.member("detail_json", r.detail_json);
  w.member("created_at", r.created_at);
  w.end_object();
}

template <class Row>
void write_list(json::JsonWriter& w, std::string_view name, const std::vector<Row>& rows) {
  w.key(name);
  w.begin_array();
  for (const Row& row : rows) write(w, row);
  w.end_array();
}

void write(json::JsonWriter& w, const BackupData& d) {
  w.begin_object();
  write_list(w, "households", d.households);
  write_list(w, "members", d.members);
  write_list(w, "funds", d.funds);
  write_list(w, "pledges", d.pledges);
  write_list(w, "contributions", d.contributions);
  write_list(w, "contribution_audit", d.contribution_audit);
  w.end_object();
}

void write(json::JsonWriter& w, const DesktopBackup& b) {
  w.begin_object();
  w.member("format", b.format);
  w.member("version", b.version);
  w.member("exported_at", b.exported_at);
  w.member("church_name", b.church_name);
  w.member("checksum_sha256", b.checksum_sha256);
  w.key("data");
  write(w, b.data);
  w.end_object();
}

template <class Record>
std::string write_text(const Record& record, bool pretty, std::size_t size_hint) {
  json::JsonWriter w(pretty);
  w.reserve(size_hint);
  write(w, record);
  return w.take();
}

}  // namespace

std::string write_backup_pretty(const DesktopBackup& backup, std::size_t size_hint) {
  return write_text(backup, true, size_hint);
}
std::string write_backup_data_compact(const BackupData& data) { return write_text(data, false, 0); }

std::size_t write_backup_data_compact(const BackupData& data, const json::JsonWriter::Sink& sink) {
  std::size_t total = 0;
  json::JsonWriter w(false);
  w.stream_to([&](std::string_view chunk) {
    total += chunk.size();
    sink(chunk);
  });
  write(w, data);
  w.flush();
  return total;
}

}  // namespace awf::backup
