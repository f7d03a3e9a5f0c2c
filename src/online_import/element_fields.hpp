#pragma once
// The import's second reading: the elements of one section of an already validated text, each
// as the values of the few keys the import uses. An element that is not an object has none of
// them; where a key occurs twice in an element, its last value counts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/record_fields.hpp"
#include "core/result.hpp"
#include "online_import/online_file.hpp"
#include "online_import/walker.hpp"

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
  bool read(JsonWalker& reader);

 private:
  Kind kind_ = Kind::absent;
  std::string text_;  // kept between elements so its buffer is reused
  std::int64_t integer_ = 0;
  std::size_t at_ = 0;
};

// Reads the element at the cursor into `element`: a record (core/record_fields.hpp) whose members
// are Fields, each described with the key it is read from. Other keys are skipped.
template <core::Described Element>
bool read_fields(JsonWalker& reader, Element& element) {
  core::for_each_field<Element>([&](const auto& f) { f.of(element).clear(); });
  if (reader.peek() != '{') return reader.skip_value();
  return reader.read_object([&](std::string_view key) {
    bool read = true;
    const bool taken = !core::all_fields<Element>([&](const auto& f, int) {
      if (f.name != key) return true;
      read = f.of(element).read(reader);
      return false;
    });
    return taken ? read : reader.skip_value();
  });
}

// Calls `on_element(element)` (returning Status) for each element of the array at `start`,
// stopping at its first error. A missing section has no elements.
template <core::Described Element, class OnElement>
Status for_each_element(std::string_view text, SectionStart start, OnElement&& on_element) {
  if (!start) return {};
  JsonWalker reader(text, *start);
  Element element;  // kept between elements so the fields' buffers are reused
  Status outcome;
  const bool read = reader.read_array([&] {
    if (!read_fields(reader, element)) return false;
    outcome = on_element(std::as_const(element));
    return outcome.ok();
  });
  if (!outcome) return outcome;
  // The text was validated by read_online_file, so this cannot happen.
  if (!read) return fail(kInvalidJsonText);
  return {};
}

}  // namespace awf::online_import
