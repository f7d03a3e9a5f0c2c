#include "online_import/element_fields.hpp"

#include <algorithm>

namespace awf::online_import {

bool Field::read(JsonReader& reader) {
  const char first = reader.peek();
  if (first == '"') {
    kind_ = Kind::string;
    return reader.read_string(text_);
  }
  if (first == '-' || (first >= '0' && first <= '9')) {
    std::optional<std::int64_t> amount;
    if (!reader.read_number(amount)) return false;
    kind_ = amount ? Kind::integer : Kind::other;
    integer_ = amount.value_or(0);
    return true;
  }
  if (first == '[') {
    kind_ = Kind::array;
    at_ = reader.position();
  } else {
    kind_ = first == 'f' ? Kind::boolean_false : Kind::other;
  }
  return reader.skip_value();
}

bool read_fields(JsonReader& reader, std::span<const std::string_view> keys, std::span<Field> fields) {
  for (Field& field : fields) field.clear();
  if (reader.peek() != '{') return reader.skip_value();
  return reader.read_object([&](std::string_view key) {
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) return reader.skip_value();
    return fields[static_cast<std::size_t>(found - keys.begin())].read(reader);
  });
}

}  // namespace awf::online_import
