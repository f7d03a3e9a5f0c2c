#pragma once
// Argument args_specs of the command table and their decoding with the bridge's exact reasons.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace awf::bridge {

// Converts one present JSON value to T, or the reason ("invalid type: …, expected …").
template <class T>
Result<T> convert_argument(const nlohmann::json& value);
template <> Result<std::string> convert_argument<std::string>(const nlohmann::json& value);
template <> Result<std::int64_t> convert_argument<std::int64_t>(const nlohmann::json& value);
template <> Result<std::int32_t> convert_argument<std::int32_t>(const nlohmann::json& value);
template <> Result<bool> convert_argument<bool>(const nlohmann::json& value);

template <class T>
struct Required {
  using value_type = T;
  const char* key;
};

template <class T>
struct Optional {
  using value_type = std::optional<T>;
  const char* key;
};

// The value under `key`, or nullptr when missing (non-object arguments hold no keys).
const nlohmann::json* find_key(const nlohmann::json& args, std::string_view key);

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

template <class T>
Result<T> decode(const Required<T>& arg, std::string_view command, const nlohmann::json& args) {
  const nlohmann::json* v = find_key(args, arg.key);
  if (!v) {
    return fail(invalid_args_text(arg.key, command,
                                  std::string("command ") + std::string(command) + " missing required key " + arg.key));
  }
  Result<T> converted = convert_argument<T>(*v);
  if (!converted) return fail(invalid_args_text(arg.key, command, converted.error()));
  return converted;
}

template <class T>
Result<std::optional<T>> decode(const Optional<T>& arg, std::string_view command, const nlohmann::json& args) {
  const nlohmann::json* v = find_key(args, arg.key);
  if (!v || v->is_null()) return std::optional<T>{};
  Result<T> converted = convert_argument<T>(*v);
  if (!converted) return fail(invalid_args_text(arg.key, command, converted.error()));
  return std::optional<T>(std::move(converted).value());
}

}  // namespace awf::bridge
