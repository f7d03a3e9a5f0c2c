#include "online_import/online_file.hpp"

#include <limits>

namespace awf::online_import {
namespace {

using nlohmann::json;

const json* field(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

Result<json> parse_online_text(std::string_view text) {
  bool too_deep = false;
  // Returning false discards the container, so nothing below the cap is ever built.
  const json::parser_callback_t guard = [&too_deep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxNestingDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  json root = json::parse(text.begin(), text.end(), guard, /*allow_exceptions=*/false);
  if (root.is_discarded() || too_deep) return fail(kInvalidJsonText);
  return root;
}

const std::string* string_field(const json& object, const char* key) {
  const json* value = field(object, key);
  return value && value->is_string() ? value->get_ptr<const json::string_t*>() : nullptr;
}

const json::array_t& array_field(const json& object, const char* key) {
  static const json::array_t kEmpty;
  const json* value = field(object, key);
  return value && value->is_array() ? *value->get_ptr<const json::array_t*>() : kEmpty;
}

std::optional<std::int64_t> integer_amount(const json& value) {
  // The parser keeps every non-negative integer as unsigned; integers beyond 64 bits become floats.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::int64_t> integer_amount_field(const json& object, const char* key) {
  const json* value = field(object, key);
  return value ? integer_amount(*value) : std::nullopt;
}

bool is_false_field(const json& object, const char* key) {
  const json* value = field(object, key);
  return value && value->is_boolean() && !value->get<bool>();
}

std::string_view leading_chars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_char && seen++ == count) return text.substr(0, i);
  }
  return text;
}

}  // namespace awf::online_import
