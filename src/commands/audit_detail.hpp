#pragma once
// The detail object of an audit row. Its stored text must be byte-for-byte stable (the backup
// carries it unchanged), so it is written by hand: compact, keys in ascending byte order,
// only the quote, the backslash and control characters escaped, everything else raw.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace awf::commands {

class AuditDetail {
 public:
  AuditDetail& add(std::string key, std::int64_t value);
  AuditDetail& add(std::string key, std::string value);

  std::string compact_text() const;

 private:
  std::vector<std::pair<std::string, std::variant<std::int64_t, std::string>>> members_;
};

}  // namespace awf::commands
