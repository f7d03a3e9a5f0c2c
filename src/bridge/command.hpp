#pragma once
// One entry of a command table: the name the page invokes and the function that decodes the
// arguments in their listed order and calls the body. Decoding stops at the first refused
// argument and the body is then not run. Entries are constant data, so a table is checked
// when it is compiled.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "app/app_state.hpp"
#include "bridge/arguments.hpp"
#include "bridge/reply.hpp"

namespace awf::bridge {

using CommandRunner = Reply (*)(AppState& state, std::string_view command, const nlohmann::json& args);

struct Command {
  std::string_view name;
  CommandRunner run;
};

namespace detail {

template <auto Body, class... Params>
struct Call {
  template <class... Values>
  static Reply run(AppState& state, std::string_view command, const nlohmann::json& args, Values&&... values) {
    if constexpr (sizeof...(Values) == sizeof...(Params)) {
      return to_reply(std::invoke(Body, state, std::forward<Values>(values)...));
    } else {
      using Param = std::tuple_element_t<sizeof...(Values), std::tuple<Params...>>;
      auto value = decode<Param>(command, args);
      if (!value) return Reply::rejection(value.error());
      return run(state, command, args, std::forward<Values>(values)..., std::move(value).value());
    }
  }
};

}  // namespace detail

// Body is called as Body(AppState&, decoded arguments in the order of Params) and returns a Result.
template <auto Body, class... Params>
Reply run_command(AppState& state, std::string_view command, const nlohmann::json& args) {
  return detail::Call<Body, Params...>::run(state, command, args);
}

constexpr bool names_are_unique(std::span<const Command> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].name == table[j].name) return false;
    }
  }
  return true;
}

}  // namespace awf::bridge
