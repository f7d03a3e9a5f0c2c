/*
 * Reads one element value into a Field, classed by its first byte: strings and numbers are
 * decoded, and any other value is skipped after its kind is noted, or, for an array, its start.
 */
#include "online_import/element_fields.hpp"

namespace awf::online_import {

bool Field::read(JsonWalker& reader) {
  const char first = reader.peek();
  if (first == '"') {
    kind_ = Kind::string;
    return reader.read_string(text_);
  }
  if (first == '-' || (first >= '0' && first <= '9')) {
    std::optional<std::int64_t> amount;
    if (!reader.read_number(amount)) return false;
    // A number that is not an in-range integer, e.g. 1.5 or 1e3, becomes other.
    kind_ = amount ? Kind::integer : Kind::other;
    integer_ = amount.value_or(0);
    return true;
  }
  if (first == '[') {
    kind_ = Kind::array;
    // Taken before skip_value, so it is the '[' itself.
    at_ = reader.position();
  } else {
    // true, null and objects all count as other.
    kind_ = first == 'f' ? Kind::boolean_false : Kind::other;
  }
  return reader.skip_value();
}

}  // namespace awf::online_import
