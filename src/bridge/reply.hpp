#pragma once
// One answer to a page request: a JSON value (null for a body without one), a rejection text,
// a value the bridge wrote out already (a long list), or a string result that went through the
// reply's sink as the body wrote it.
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "bridge/reply_records.hpp"
#include "core/result.hpp"

namespace awf::bridge {

class Reply {
 public:
  struct Rejection {
    std::string text;
  };
  // The whole reply {"ok":VALUE}, written by the bridge's list writer as reply_envelope_text
  // would write the value.
  struct Written {
    std::string text;
  };
  // The string result is in the sink the body was given.
  struct Streamed {};
  using Answer = std::variant<nlohmann::ordered_json, Rejection, Written, Streamed>;

  static Reply value_of(nlohmann::ordered_json v) {
    return Reply(Answer(std::in_place_type<nlohmann::ordered_json>, std::move(v)));
  }
  static Reply rejection(std::string text) {
    return Reply(Answer(std::in_place_type<Rejection>, Rejection{std::move(text)}));
  }
  static Reply written(std::string text) {
    return Reply(Answer(std::in_place_type<Written>, Written{std::move(text)}));
  }
  static Reply streamed() { return Reply(Answer(std::in_place_type<Streamed>)); }

  bool ok() const { return !std::holds_alternative<Rejection>(answer_); }
  // The rejection text; empty for an answer that is not a rejection.
  const std::string& error() const;
  const Answer& answer() const { return answer_; }
  Answer& answer() { return answer_; }

 private:
  explicit Reply(Answer answer) : answer_(std::move(answer)) {}
  Answer answer_;
};

// A body's Result as an answer: void -> null, text -> JSON string, a list of described records
// written straight into its text, anything else as its nlohmann value (a described record
// through its description).
template <class T>
Reply to_reply(Result<T>&& result) {
  if (!result.ok()) return Reply::rejection(result.error());
  if constexpr (std::is_void_v<T>) {
    return Reply::value_of(nullptr);
  } else if constexpr (kIsRecordList<T>) {
    if (auto written = records_reply(result.value())) return Reply::written(std::move(*written));
    nlohmann::ordered_json j = std::move(result).value();
    return Reply::value_of(std::move(j));
  } else {
    nlohmann::ordered_json j = std::move(result).value();
    return Reply::value_of(std::move(j));
  }
}

// A streamed body's Status as an answer.
inline Reply to_streamed_reply(Status&& status) {
  if (!status.ok()) return Reply::rejection(status.error());
  return Reply::streamed();
}

// {"ok": VALUE} or {"error": TEXT}, compact, with invalid UTF-8 replaced rather than thrown. The
// second form hands over a written reply without copying it. A streamed reply has no envelope
// of its own (its text is in its sink): it is written as {"ok":null}.
std::string reply_envelope_text(const Reply& reply);
std::string reply_envelope_text(Reply&& reply);

}  // namespace awf::bridge
