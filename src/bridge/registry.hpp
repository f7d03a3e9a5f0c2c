#pragma once
// The command table: each command's name, arguments in table order, and body. Modules add
// their own commands; decoding stops at the first refused argument and the body is then not run.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "app/app_state.hpp"
#include "bridge/arguments.hpp"
#include "bridge/reply.hpp"

namespace awf::bridge {

class Registry {
 public:
  using Handler = std::function<Reply(AppState&, const nlohmann::json&)>;

  // `body` is called as body(AppState&, decoded arguments...) and returns a Result.
  template <class Body, class... Params>
  void add(std::string name, Body body, Params... params) {
    std::string command = name;
    handlers_.insert_or_assign(std::move(name), [command, body, params...](AppState& state, const nlohmann::json& args) {
      return decode_and_call(state, command, args, body, std::tuple<>{}, params...);
    });
  }

  const Handler* find(std::string_view name) const {
    const auto it = handlers_.find(std::string(name));
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  template <class Body, class Decoded>
  static Reply decode_and_call(AppState& state, const std::string&, const nlohmann::json&, const Body& body,
                               Decoded decoded) {
    return std::apply(
        [&](auto&&... values) { return to_reply(std::invoke(body, state, std::move(values)...)); },
        std::move(decoded));
  }

  template <class Body, class Decoded, class Arg, class... Rest>
  static Reply decode_and_call(AppState& state, const std::string& command, const nlohmann::json& args,
                               const Body& body, Decoded decoded, const Arg& arg, const Rest&... rest) {
    auto value = decode(arg, command, args);
    if (!value) return Reply::rejection(value.error());
    return decode_and_call(state, command, args, body,
                           std::tuple_cat(std::move(decoded), std::make_tuple(std::move(value).value())), rest...);
  }

  std::unordered_map<std::string, Handler> handlers_;
};

}  // namespace awf::bridge
