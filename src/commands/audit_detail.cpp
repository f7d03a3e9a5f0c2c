#include "commands/audit_detail.hpp"

#include <algorithm>

namespace awf::commands {

AuditDetail& AuditDetail::add(std::string key, std::int64_t value) {
  members_.emplace_back(std::move(key), value);
  return *this;
}

AuditDetail& AuditDetail::add(std::string key, std::string value) {
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

std::string json_string_literal(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string AuditDetail::compact_text() const {
  std::vector<const std::pair<std::string, std::variant<std::int64_t, std::string>>*> sorted;
  sorted.reserve(members_.size());
  for (const auto& member : members_) sorted.push_back(&member);
  // std::string compares char by char as unsigned values: ascending byte order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

  std::string out = "{";
  for (const auto* member : sorted) {
    if (out.size() > 1) out.push_back(',');
    out += json_string_literal(member->first);
    out.push_back(':');
    if (const auto* number = std::get_if<std::int64_t>(&member->second)) {
      out += std::to_string(*number);
    } else {
      out += json_string_literal(std::get<std::string>(member->second));
    }
  }
  out.push_back('}');
  return out;
}

}  // namespace awf::commands
