#pragma once
// Reading a web-edition backup file: one pass that validates the whole text and takes what the
// preview reports, remembering where the imported sections start so the import can read just
// those again. Values under keys the program does not use are checked and skipped, never built.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace awf::online_import {

inline constexpr const char* kInvalidJsonText = "Invalid JSON.";

// Root sections of the web edition that this program does not import, in reporting order.
inline constexpr std::array<std::string_view, 13> kUnsupportedSections = {"accounts",
                                                                          "expenses",
                                                                          "deposits",
                                                                          "budgets",
                                                                          "events",
                                                                          "services",
                                                                          "teams",
                                                                          "songs",
                                                                          "websiteCards",
                                                                          "websitePages",
                                                                          "formResponses",
                                                                          "stripeCustomerId",
                                                                          "stripeSubscriptionId"};

// Where a root array starts in the text; empty when the key is missing or holds no array.
using SectionStart = std::optional<std::size_t>;

// What one reading of a valid text found at its root. A root that is not an object reads as
// `{}`; where a key occurs twice, its last value counts.
struct OnlineFile {
  std::optional<std::string> org_id;  // root `id` when a string
  std::optional<std::string> name;    // root `name` when a string
  std::int64_t households = 0;
  std::int64_t people = 0;
  std::int64_t funds = 0;
  std::int64_t contributions = 0;
  std::int64_t pledges = 0;
  // The batches' integer amounts summed with 64-bit wrap-around, like the web edition's sum.
  std::uint64_t contribution_total = 0;
  // The unsupported root keys as they occur (repeats included).
  std::vector<std::string_view> unsupported_keys;
  SectionStart households_at;
  SectionStart people_at;
  SectionStart funds_at;
  SectionStart categories_at;
  SectionStart batches_at;
  SectionStart pledges_at;
};

// The whole text as one JSON value, white space around it allowed, nested to any depth; anything
// else (a byte-order mark included) fails with "Invalid JSON.".
Result<OnlineFile> read_online_file(std::string_view text);

// The first `count` Unicode scalar values of valid UTF-8 text (all of it when shorter).
std::string_view leading_chars(std::string_view text, std::size_t count);

}  // namespace awf::online_import
