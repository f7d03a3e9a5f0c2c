#pragma once
// One answer to a page request: a JSON value (null for a body without one) or a rejection text.
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "bridge/reply_records.hpp"
#include "core/result.hpp"
#include "json/ok_envelope.hpp"

namespace awf::bridge {

struct Reply {
  bool ok = true;
  nlohmann::ordered_json value;  // meaningful when ok and `envelope` is empty
  std::string error;             // meaningful when !ok
  std::string envelope;          // when not empty: the whole reply text, written by the body

  static Reply value_of(nlohmann::ordered_json v) { return Reply{true, std::move(v), {}, {}}; }
  static Reply rejection(std::string text) { return Reply{false, nullptr, std::move(text), {}}; }
  static Reply written(json::OkEnvelope e) { return Reply{true, nullptr, {}, std::move(e.text)}; }
};

// A body's Result as an answer: void -> null, text -> JSON string, a written envelope as it is,
// a list of described records written straight into its text, other records via their to_json.
template <class T>
Reply to_reply(Result<T>&& result) {
  if (!result.ok()) return Reply::rejection(result.error());
  if constexpr (std::is_void_v<T>) {
    return Reply::value_of(nullptr);
  } else if constexpr (std::is_same_v<T, json::OkEnvelope>) {
    return Reply::written(std::move(result).value());
  } else if constexpr (kIsRecordList<T>) {
    if (auto written = records_reply(result.value())) return Reply::written(std::move(*written));
    nlohmann::ordered_json j = std::move(result).value();
    return Reply::value_of(std::move(j));
  } else {
    nlohmann::ordered_json j = std::move(result).value();
    return Reply::value_of(std::move(j));
  }
}

// {"ok": VALUE} or {"error": TEXT}, compact, with invalid UTF-8 replaced rather than thrown. The
// second form hands over a written envelope without copying it.
std::string reply_envelope_text(const Reply& reply);
std::string reply_envelope_text(Reply&& reply);

}  // namespace awf::bridge
