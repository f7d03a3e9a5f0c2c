#pragma once
// The import's second reading: the elements of one section of an already validated text, each
// as the values of the few keys the import uses. An element that is not an object has none of
// them; where a key occurs twice in an element, its last value counts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "online_import/json_reader.hpp"
#include "online_import/online_file.hpp"

namespace awf::online_import {

class Field {
 public:
  enum class Kind { absent, string, integer, boolean_false, array, other };

  // The value when it is a JSON string; nullptr otherwise.
  const std::string* string() const { return kind_ == Kind::string ? &text_ : nullptr; }
  std::optional<std::string_view> optional_text() const {
    return kind_ == Kind::string ? std::optional<std::string_view>(text_) : std::nullopt;
  }
  // An integer amount: written without fraction or exponent, within the signed 64-bit range.
  std::optional<std::int64_t> integer_amount() const {
    return kind_ == Kind::integer ? std::optional<std::int64_t>(integer_) : std::nullopt;
  }
  bool is_false() const { return kind_ == Kind::boolean_false; }
  // Where the value starts when it is an array.
  SectionStart array_start() const { return kind_ == Kind::array ? SectionStart(at_) : std::nullopt; }

  void clear() { kind_ = Kind::absent; }
  // Reads the value at the reader's cursor.
  bool read(JsonReader& reader);

 private:
  Kind kind_ = Kind::absent;
  std::string text_;  // kept between elements so its buffer is reused
  std::int64_t integer_ = 0;
  std::size_t at_ = 0;
};

// Reads the element at the cursor into `fields`, one per name of `keys`.
bool read_fields(JsonReader& reader, std::span<const std::string_view> keys, std::span<Field> fields);

// Calls `on_element(fields)` (returning Status) for each element of the array at `start`,
// stopping at its first error. A missing section has no elements.
template <std::size_t N, class OnElement>
Status for_each_element(std::string_view text, SectionStart start, const std::array<std::string_view, N>& keys,
                        OnElement&& on_element) {
  if (!start) return {};
  JsonReader reader(text, *start);
  std::array<Field, N> fields;
  Status outcome;
  const bool read = reader.read_array([&] {
    if (!read_fields(reader, keys, fields)) return false;
    outcome = on_element(std::as_const(fields));
    return outcome.ok();
  });
  if (!outcome) return outcome;
  // The text was validated by read_online_file, so this cannot happen.
  if (!read) return fail(kInvalidJsonText);
  return {};
}

}  // namespace awf::online_import
