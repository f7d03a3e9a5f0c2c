#pragma once
// One answer to a page request: a JSON value (null for a body without one), a rejection text,
// or the whole reply text as the body wrote it.
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "bridge/reply_records.hpp"
#include "core/result.hpp"
#include "json/ok_envelope.hpp"

namespace awf::bridge {

class Reply {
 public:
  struct Rejection {
    std::string text;
  };
  using Answer = std::variant<nlohmann::ordered_json, Rejection, json::OkEnvelope>;

  static Reply value_of(nlohmann::ordered_json v) {
    return Reply(Answer(std::in_place_type<nlohmann::ordered_json>, std::move(v)));
  }
  static Reply rejection(std::string text) {
    return Reply(Answer(std::in_place_type<Rejection>, Rejection{std::move(text)}));
  }
  static Reply written(json::OkEnvelope e) { return Reply(Answer(std::in_place_type<json::OkEnvelope>, std::move(e))); }

  bool ok() const { return !std::holds_alternative<Rejection>(answer_); }
  // The rejection text; empty for an answer that is not a rejection.
  const std::string& error() const;
  const Answer& answer() const { return answer_; }
  Answer& answer() { return answer_; }

 private:
  explicit Reply(Answer answer) : answer_(std::move(answer)) {}
  Answer answer_;
};

// A body's Result as an answer: void -> null, text -> JSON string, a written envelope as it is,
// a list of described records written straight into its text, anything else as its nlohmann
// value (a described record through its description).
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

// The reply's value, read back from its envelope when the body wrote one (for callers inside the
// program, such as tests, that look at the value rather than the text).
nlohmann::ordered_json reply_value(const Reply& reply);

}  // namespace awf::bridge
