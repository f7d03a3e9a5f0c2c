#pragma once
// The arguments of a command: each a key and a type, fixed at compile time, and their decoding
// from the request's JSON with the bridge's exact reasons.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/result.hpp"

namespace awf::bridge {

// Converts one present JSON value to T, or the reason ("invalid type: …, expected …").
template <class T>
Result<T> convert_argument(const nlohmann::json& value);
template <>
Result<std::string> convert_argument<std::string>(const nlohmann::json& value);
template <>
Result<std::int64_t> convert_argument<std::int64_t>(const nlohmann::json& value);
template <>
Result<std::int32_t> convert_argument<std::int32_t>(const nlohmann::json& value);
template <>
Result<bool> convert_argument<bool>(const nlohmann::json& value);

// A key as a template argument, so a command's whole argument list is a type.
template <std::size_t N>
struct Key {
  char text[N]{};
  constexpr Key(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <class T, Key K>
struct Required {
  using value_type = T;
  static constexpr bool optional = false;
  static constexpr std::string_view key = K.view();
};

// Absent when the key is missing or its value is null.
template <class T, Key K>
struct Optional {
  using value_type = std::optional<T>;
  static constexpr bool optional = true;
  static constexpr std::string_view key = K.view();
};

// The value under `key`, or nullptr when missing (non-object arguments hold no keys).
const nlohmann::json* find_key(const nlohmann::json& args, std::string_view key);

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);

// A required text is handed to the body as a reference to the request's own string, so a
// backup's text of many megabytes is never copied on its way in.
template <class Param>
auto decode(std::string_view command, const nlohmann::json& args)
    -> Result<std::conditional_t<std::is_same_v<typename Param::value_type, std::string> && !Param::optional,
                                 std::reference_wrapper<const std::string>, typename Param::value_type>> {
  using T = typename Param::value_type;
  const nlohmann::json* v = find_key(args, Param::key);
  if constexpr (std::is_same_v<T, std::string> && !Param::optional) {
    if (!v) return fail(invalid_args_text(Param::key, command, missing_key_reason(command, Param::key)));
    if (!v->is_string()) {
      const Result<T> refused = convert_argument<T>(*v);
      return fail(invalid_args_text(Param::key, command, refused.error()));
    }
    return std::cref(v->get_ref<const std::string&>());
  } else if constexpr (Param::optional) {
    if (!v || v->is_null()) return T{};
    auto converted = convert_argument<typename T::value_type>(*v);
    if (!converted) return fail(invalid_args_text(Param::key, command, converted.error()));
    return T(std::move(converted).value());
  } else {
    if (!v) return fail(invalid_args_text(Param::key, command, missing_key_reason(command, Param::key)));
    Result<T> converted = convert_argument<T>(*v);
    if (!converted) return fail(invalid_args_text(Param::key, command, converted.error()));
    return converted;
  }
}

}  // namespace awf::bridge
