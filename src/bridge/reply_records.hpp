#pragma once
// A list of described records (json/record_fields.hpp) written straight into its reply text,
// with the bytes nlohmann's compact dump gives for the same list: a long list is then neither
// built as a tree of values nor dumped from one.
#include <optional>
#include <string>
#include <vector>

#include "core/record_fields.hpp"
#include "core/text.hpp"
#include "json/ok_envelope.hpp"
#include "json/record_writer.hpp"

namespace awf::bridge {

template <class T>
inline constexpr bool kIsRecordList = false;
template <core::Described Record>
inline constexpr bool kIsRecordList<std::vector<Record>> = true;

// {"ok":[...]}; absent when a text in the list is not UTF-8, which only the dump's replacement
// of such bytes writes as the page expects.
template <core::Described Record>
std::optional<json::OkEnvelope> records_reply(const std::vector<Record>& records) {
  json::OkEnvelope reply;
  reply.text.append(json::kOkEnvelopeOpen);
  json::JsonWriter w(/*pretty=*/false);
  w.stream_to([&](std::string_view chunk) { reply.text.append(chunk); });
  w.begin_array();
  for (const Record& record : records) json::write_record(w, record);
  w.end_array();
  w.flush();
  if (!core::is_valid_utf8(std::string_view(reply.text).substr(json::kOkEnvelopeOpen.size()))) return std::nullopt;
  reply.text.append(json::kOkEnvelopeClose);
  return reply;
}

}  // namespace awf::bridge
