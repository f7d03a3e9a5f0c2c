#pragma once
// A list of described records (json/record_fields.hpp) written straight into its reply text,
// with the bytes nlohmann's compact dump gives for the same list: a long list is then neither
// built as a tree of values nor dumped from one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "json/record_writer.hpp"

namespace awf::bridge {

// The envelope around a result that succeeded, and around a string result's text.
inline constexpr std::string_view kOkOpen = "{\"ok\":";
inline constexpr std::string_view kOkClose = "}";
inline constexpr std::string_view kOkStringOpen = "{\"ok\":\"";
inline constexpr std::string_view kOkStringClose = "\"}";

template <class T>
inline constexpr bool kIsRecordList = false;
template <core::Described Record>
inline constexpr bool kIsRecordList<std::vector<Record>> = true;

// {"ok":[...]}; absent when a text in the list is not UTF-8, which only the dump's replacement of such
// bytes writes as the page expects.
template <core::Described Record>
std::optional<std::string> records_reply(const std::vector<Record>& records) {
  std::string text(kOkOpen);
  json::JsonWriter w(/*pretty=*/false);
  w.stream_to([&](std::string_view chunk) { text.append(chunk); });
  w.begin_array();
  for (const Record& record : records) json::write_record(w, record);
  w.end_array();
  w.flush();
  if (!core::is_valid_utf8(std::string_view(text).substr(kOkOpen.size()))) return std::nullopt;
  text.append(kOkClose);
  return text;
}

}  // namespace awf::bridge
