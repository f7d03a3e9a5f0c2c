#pragma once
// One answer to a page request: a JSON value (null for a body without one) or a rejection text.
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "core/result.hpp"

namespace awf::bridge {

struct Reply {
  bool ok = true;
  nlohmann::ordered_json value;  // meaningful when ok
  std::string error;             // meaningful when !ok

  static Reply value_of(nlohmann::ordered_json v) { return Reply{true, std::move(v), {}}; }
  static Reply rejection(std::string text) { return Reply{false, nullptr, std::move(text)}; }
};

// A body's Result as an answer: void -> null, text -> JSON string, records via their to_json.
template <class T>
Reply to_reply(Result<T>&& result) {
  if (!result.ok()) return Reply::rejection(result.error());
  if constexpr (std::is_void_v<T>) {
    return Reply::value_of(nullptr);
  } else {
    nlohmann::ordered_json j = std::move(result).value();
    return Reply::value_of(std::move(j));
  }
}

// {"ok": VALUE} or {"error": TEXT}, compact, with invalid UTF-8 replaced rather than thrown.
std::string reply_envelope_text(const Reply& reply);

}  // namespace awf::bridge
