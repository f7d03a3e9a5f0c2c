/*
 * Converts one JSON argument value to a text, a 64- or 32-bit integer or a flag. A value of
 * another JSON kind fails with "invalid type", and an integer outside the target's range fails
 * with "invalid value"; both name the value through json::name_value. find_key and the two text
 * builders supply the outer reasons that the header's decode template wraps around these.
 */
#include "bridge/arguments.hpp"

#include <fmt/format.h>

#include "json/value_names.hpp"

namespace awf::bridge {
namespace {

Error invalid_type(const nlohmann::json& v, const char* expected) {
  return fail(fmt::format("invalid type: {}, expected {}", json::name_value(v), expected));
}

Error invalid_value(const nlohmann::json& v, const char* expected) {
  return fail(fmt::format("invalid value: {}, expected {}", json::name_value(v), expected));
}

template <class Int>
Result<Int> convert_integer(const nlohmann::json& v, const char* expected) {
  // Unsigned is tested first, since nlohmann also counts an unsigned number as integer. A value
  // over the maximum, such as 2^63 for i64, would otherwise wrap.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return invalid_value(v, expected);
    return static_cast<Int>(u);
  }
  // For i32, -1 passes, but 3000000000 fails as an invalid value because it is above 2147483647.
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) return invalid_value(v, expected);
    return static_cast<Int>(i);
  }
  // Floats, even 1.0, and every non-number land here.
  return invalid_type(v, expected);
}

}  // namespace

const nlohmann::json* find_key(const nlohmann::json& args, std::string_view key) {
  // Arguments that are not an object hold no keys, so every key reads as missing.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

template <>
Result<std::string> convert_argument<std::string>(const nlohmann::json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

template <>
Result<std::int64_t> convert_argument<std::int64_t>(const nlohmann::json& v) {
  return convert_integer<std::int64_t>(v, "i64");
}

template <>
Result<std::int32_t> convert_argument<std::int32_t>(const nlohmann::json& v) {
  return convert_integer<std::int32_t>(v, "i32");
}

template <>
Result<bool> convert_argument<bool>(const nlohmann::json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

}  // namespace awf::bridge
