#include "json/layout.hpp"

namespace awf::json {

void append_line_break(std::string& out, std::size_t depth) {
  // The line feed and the indentation in one append: this runs for every member written.
  static constexpr std::size_t kMaxIndent = 64;
  static const std::string kIndent = "\n" + std::string(kMaxIndent, ' ');
  const std::size_t indent = 2 * depth;
  if (indent <= kMaxIndent) {
    out.append(kIndent.data(), 1 + indent);
  } else {
    out += '\n';
    out.append(indent, ' ');
  }
}

}  // namespace awf::json
