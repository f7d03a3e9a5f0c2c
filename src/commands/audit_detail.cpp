/*
 * Keeps key/value members in the order they were added, and writes them as one compact JSON object
 * sorted by key bytes. Numbers go through std::to_string; keys and strings go through
 * json::append_json_string.
 */
#include "commands/audit_detail.hpp"

#include <algorithm>

#include "json/escapes.hpp"

namespace awf::commands {

AuditDetail& AuditDetail::add(std::string key, std::int64_t value) {
  members_.emplace_back(std::move(key), value);
  return *this;
}

AuditDetail& AuditDetail::add(std::string key, std::string value) {
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

std::string AuditDetail::compact_text() const {
  // Sorting pointers leaves members_ in adding order, keeps compact_text const and copies no
  // strings; stable_sort keeps repeated keys in adding order, so add("a",1).add("a",2) gives
  // {"a":1,"a":2}.
  std::vector<const std::pair<std::string, std::variant<std::int64_t, std::string>>*> sorted;
  sorted.reserve(members_.size());
  for (const auto& member : members_) sorted.push_back(&member);
  // std::string compares char by char as unsigned values: ascending byte order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

  std::string out = "{";
  for (const auto* member : sorted) {
    // A size above 1 means a member already follows the "{", so a comma comes first; an empty
    // detail gives "{}".
    if (out.size() > 1) out.push_back(',');
    json::append_json_string(out, member->first);
    out.push_back(':');
    if (const auto* number = std::get_if<std::int64_t>(&member->second)) {
      out += std::to_string(*number);
    } else {
      json::append_json_string(out, std::get<std::string>(member->second));
    }
  }
  out.push_back('}');
  return out;
}

}  // namespace awf::commands
