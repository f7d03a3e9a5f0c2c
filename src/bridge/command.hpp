#pragma once
// One entry of a command table: the name the page invokes, the function that decodes the
// arguments in their listed order and calls the body, and that list. Decoding stops at the first
// refused argument and the body is then not run. Entries are constant data, so a table is
// checked when it is compiled.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/app_state.hpp"
#include "bridge/arguments.hpp"
#include "bridge/reply.hpp"
#include "json/string_sink.hpp"

namespace awf::bridge {

// `sink` takes the result of a body that writes a string result into it as it makes it (a
// backup): such a body is called as Body(state, sink, arguments...) and returns a Status.
using CommandRunner = Reply (*)(AppState& state, std::string_view command, const nlohmann::json& args,
                                json::StringSink& sink);

// One argument as the page names it and the type its value is decoded to.
enum class ArgumentType { text, i64, i32, flag };
struct Argument {
  std::string_view key;
  ArgumentType type;
  bool optional;
};

// What an entry runs, with the arguments it decodes in their order, so that a tool driving every
// command (the fuzzer) reads them from the table instead of keeping a second list.
struct CommandBody {
  CommandRunner run;
  std::span<const Argument> arguments;
};

struct Command {
  std::string_view name;
  CommandBody body;
};

namespace detail {

template <class T>
struct Decoded {
  using type = T;
};
template <class T>
struct Decoded<std::optional<T>> {
  using type = T;
};

template <class T>
constexpr ArgumentType argument_type() {
  if constexpr (std::is_same_v<T, std::string>) {
    return ArgumentType::text;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return ArgumentType::i64;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return ArgumentType::i32;
  } else {
    static_assert(std::is_same_v<T, bool>, "an argument is a text, a 64- or 32-bit integer or a flag");
    return ArgumentType::flag;
  }
}

template <class Param>
constexpr Argument argument() {
  return {Param::key, argument_type<typename Decoded<typename Param::value_type>::type>(), Param::optional};
}

template <class... Params>
inline constexpr std::array<Argument, sizeof...(Params)> kArguments{argument<Params>()...};

template <auto Body, class... Params>
struct Call {
  template <class... Values>
  static Reply run(AppState& state, std::string_view command, const nlohmann::json& args, json::StringSink& sink,
                   Values&&... values) {
    if constexpr (sizeof...(Values) == sizeof...(Params)) {
      if constexpr (std::is_invocable_v<decltype(Body), AppState&, json::StringSink&, Values&&...>) {
        return to_streamed_reply(std::invoke(Body, state, sink, std::forward<Values>(values)...));
      } else {
        return to_reply(std::invoke(Body, state, std::forward<Values>(values)...));
      }
    } else {
      using Param = std::tuple_element_t<sizeof...(Values), std::tuple<Params...>>;
      auto value = decode<Param>(command, args);
      if (!value) return Reply::rejection(value.error());
      return run(state, command, args, sink, std::forward<Values>(values)..., std::move(value).value());
    }
  }
};

}  // namespace detail

template <auto Body, class... Params>
Reply decode_and_call(AppState& state, std::string_view command, const nlohmann::json& args, json::StringSink& sink) {
  return detail::Call<Body, Params...>::run(state, command, args, sink);
}

// Body is called as Body(AppState&, decoded arguments in the order of Params) and returns a
// Result, or as Body(AppState&, json::StringSink&, decoded arguments...) and returns a Status.
template <auto Body, class... Params>
inline constexpr CommandBody run_command{&decode_and_call<Body, Params...>, detail::kArguments<Params...>};

constexpr bool names_are_unique(std::span<const Command> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].name == table[j].name) return false;
    }
  }
  return true;
}

}  // namespace awf::bridge
