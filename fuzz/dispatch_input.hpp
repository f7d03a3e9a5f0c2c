#pragma once
// One fuzz input run through the command bridge, shared by the dispatch fuzzer and the unit test
// that replays its regression inputs.
//
// Input: byte 0 picks the command (a name of the command table, a near miss or an arbitrary
// name), byte 1 holds flags (bit 0: run with the session unlocked; bit 1: build the arguments from
// the command's own keys in the table, every text key given the rest of the input; bit 2: the
// boolean arguments), the rest is either the JSON arguments text or that shared text value.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "bridge/command_table.hpp"
#include "bridge/dispatch.hpp"

namespace awf::fuzz {

inline constexpr std::array<const char*, 6> kNearMisses{"",           "Export_backup",   "list_members ",
                                                        "LIST_FUNDS", "import_backup\n", "dispatch_command"};

inline std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  return h;
}

inline nlohmann::json build_arguments(const bridge::Command& command, std::string_view rest, std::uint8_t flags) {
  nlohmann::json args = nlohmann::json::object();
  const std::string text(rest);
  for (const bridge::Argument& argument : command.body.arguments) {
    const std::string key(argument.key);
    switch (argument.type) {
      case bridge::ArgumentType::text: args[key] = text; break;
      case bridge::ArgumentType::i64: args[key] = static_cast<std::int64_t>(fnv1a(rest)); break;
      case bridge::ArgumentType::i32:
        args[key] = static_cast<std::int64_t>(static_cast<std::int32_t>(fnv1a(rest)));
        break;
      case bridge::ArgumentType::flag: args[key] = (flags & 4) != 0; break;
    }
  }
  return args;
}

// A command that takes the admin PIN or a backup password runs one Argon2id derivation when its
// arguments get that far.
inline bool derives_a_key(const bridge::Command& command) {
  return std::ranges::any_of(command.body.arguments, [](const bridge::Argument& argument) {
    return argument.key == "admin_pin" || argument.key == "password";
  });
}

// Runs one input; whatever the command answers, it must answer without crashing.
inline void run_dispatch_input(AppState& state, const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::uint8_t selector = data[0];
  const std::uint8_t flags = data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::span<const bridge::Command> table = bridge::command_table();
  std::string name;
  const bridge::Command* command = nullptr;
  if (selector < table.size()) {
    command = &table[selector];
    name = command->name;
  } else if (selector < table.size() + kNearMisses.size()) {
    name = kNearMisses[selector - table.size()];
  } else {
    name = std::string(rest.substr(0, 24));
  }
  // Argon2id takes tens of milliseconds; let only one in 32 such inputs reach the command, so
  // the cheap commands still get most of the executions.
  if (command && derives_a_key(*command) && fnv1a(rest) % 32 != 0) return;

  nlohmann::json args;
  if (command && (flags & 2)) {
    args = build_arguments(*command, rest, flags);
  } else {
    args = nlohmann::json::parse(rest, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) args = nlohmann::json::object();
  }

  if (auto session = state.lock_session()) {
    (*session)->unlocked = (flags & 1) != 0;
    (*session)->unlocked_until.reset();
    (*session)->actor = (flags & 1) ? "admin" : "";
  }
  const bridge::Reply reply = answer_request(state, name, args);
  // The page receives every answer as text; it must always serialise.
  (void)bridge::reply_envelope_text(reply);
}

}  // namespace awf::fuzz
