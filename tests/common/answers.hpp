#pragma once
// The bridge's answers as the tests, fuzz targets and benchmarks look at them.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/reply.hpp"
#include "bridge/reply_sink.hpp"

namespace awf {

// answer_request_text with nothing to release: the request text stays the caller's.
std::string answer_request_text(AppState& state, std::string_view request_json);

// The same envelope, written through a sink that keeps nothing whole and takes a string result
// in the pieces its writer passes on, as bridge-host's standard output does.
std::string answer_request_passed_on(AppState& state, std::string_view request_json);

// dispatch_command with a string result kept as the reply's value (a JSON string).
std::optional<bridge::Reply> dispatch_command(AppState& state, std::string_view name, const nlohmann::json& args,
                                              std::span<const bridge::Command> table = bridge::command_table());

namespace testing_sinks {

// A string result as it is written, with nothing kept whole: the writer must give it in order.
class PassedOn final : public json::StringSink {
 public:
  explicit PassedOn(json::StringForm form) : json::StringSink(form) {}
  void write(std::string_view bytes) override {
    text.append(bytes);
    ++writes;
  }
  std::string text;
  int writes = 0;
};

// A string result kept whole, which its writer may fill in place.
class Kept final : public json::StringSink {
 public:
  explicit Kept(json::StringForm form, std::string start = {}) : json::StringSink(form), text(std::move(start)) {}
  std::string* whole() override { return &text; }
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace testing_sinks

}  // namespace awf

namespace awf::bridge {

// The reply's value, read back from its envelope when the bridge wrote one.
nlohmann::ordered_json reply_value(const Reply& reply);

}  // namespace awf::bridge
