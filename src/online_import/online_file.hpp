#pragma once
// Reading a web-edition backup file: the one parse, and the lookups that decide what counts as
// a string, an array or an integer amount. Lookups on a non-object behave as on `{}`.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace awf::online_import {

inline constexpr const char* kInvalidJsonText = "Invalid JSON.";

// Containers nested deeper than this are refused as invalid; real exports are a few levels
// deep, and the cap keeps hostile input from building unbounded trees.
inline constexpr int kMaxNestingDepth = 512;

// The whole text as one JSON value (white space around it allowed); anything else, or nesting
// deeper than kMaxNestingDepth, fails with "Invalid JSON.".
Result<nlohmann::json> parse_online_text(std::string_view text);

// The key's value when it is a JSON string; nullptr otherwise (missing, other kinds, non-object).
const std::string* string_field(const nlohmann::json& object, const char* key);

// The key's value when it is a JSON array; an empty array otherwise.
const nlohmann::json::array_t& array_field(const nlohmann::json& object, const char* key);

// A JSON integer (no fraction, no exponent) within the signed 64-bit range.
std::optional<std::int64_t> integer_amount(const nlohmann::json& value);
std::optional<std::int64_t> integer_amount_field(const nlohmann::json& object, const char* key);

// True only when the key holds the JSON value false.
bool is_false_field(const nlohmann::json& object, const char* key);

// The first `count` Unicode scalar values of valid UTF-8 text (all of it when shorter).
std::string_view leading_chars(std::string_view text, std::size_t count);

}  // namespace awf::online_import
