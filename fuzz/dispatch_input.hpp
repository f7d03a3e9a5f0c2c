#pragma once
// One fuzz input run through the command bridge, shared by the dispatch fuzzer and the unit test
// that replays its regression inputs.
//
// Input: byte 0 picks the command (the 25 names, near misses and arbitrary names), byte 1 holds
// flags (bit 0: run with the session unlocked; bit 1: build the arguments from the command's own
// keys, every text key given the rest of the input; bit 2: the boolean arguments), the rest is
// either the JSON arguments text or that shared text value.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "bridge/dispatch.hpp"

namespace awf::fuzz {

enum class Kind { text, i64, i32, boolean };
struct Key {
  const char* name;
  Kind kind;
};
struct Command {
  const char* name;
  std::array<Key, 7> keys;
  bool argon2;  // runs one Argon2id derivation when its arguments get that far
};

inline constexpr std::array<Command, 25> kCommands{{
    {"get_bootstrap_state", {}, false},
    {"setup_church", {{{"name", Kind::text}, {"admin_pin", Kind::text}}}, true},
    {"unlock_session", {{{"admin_pin", Kind::text}}}, true},
    {"lock_session", {}, false},
    {"list_households", {}, false},
    {"create_household", {{{"name", Kind::text}}}, false},
    {"list_members", {}, false},
    {"create_member",
     {{{"first_name", Kind::text},
       {"last_name", Kind::text},
       {"household_id", Kind::text},
       {"email", Kind::text},
       {"phone", Kind::text}}},
     false},
    {"update_member",
     {{{"id", Kind::text},
       {"first_name", Kind::text},
       {"last_name", Kind::text},
       {"household_id", Kind::text},
       {"email", Kind::text},
       {"phone", Kind::text},
       {"active", Kind::boolean}}},
     false},
    {"list_funds", {}, false},
    {"list_contributions", {{{"limit", Kind::i64}}}, false},
    {"record_contribution",
     {{{"member_id", Kind::text},
       {"fund_id", Kind::text},
       {"amount_cents", Kind::i64},
       {"gift_date", Kind::text},
       {"method", Kind::text},
       {"memo", Kind::text},
       {"pledge_id", Kind::text}}},
     false},
    {"correct_contribution",
     {{{"id", Kind::text},
       {"amount_cents", Kind::i64},
       {"gift_date", Kind::text},
       {"fund_id", Kind::text},
       {"memo", Kind::text}}},
     false},
    {"void_contribution", {{{"id", Kind::text}, {"reason", Kind::text}}}, false},
    {"list_contribution_audit", {{{"limit", Kind::i64}}}, false},
    {"create_pledge",
     {{{"member_id", Kind::text},
       {"fund_id", Kind::text},
       {"label", Kind::text},
       {"target_cents", Kind::i64},
       {"start_date", Kind::text},
       {"end_date", Kind::text}}},
     false},
    {"pledge_balances", {}, false},
    {"financial_summary", {{{"from_date", Kind::text}, {"to_date", Kind::text}}}, false},
    {"member_statement", {{{"member_id", Kind::text}, {"year", Kind::i32}}}, false},
    {"export_backup", {}, false},
    {"import_backup", {{{"backup_json", Kind::text}, {"replace", Kind::boolean}}}, false},
    {"export_backup_encrypted", {{{"password", Kind::text}}}, true},
    {"import_backup_encrypted",
     {{{"backup_json", Kind::text}, {"password", Kind::text}, {"replace", Kind::boolean}}},
     true},
    {"preview_online_import", {{{"backup_json", Kind::text}}}, false},
    {"import_online_backup", {{{"backup_json", Kind::text}, {"replace", Kind::boolean}}}, false},
}};

inline constexpr std::array<const char*, 6> kNearMisses{"",           "Export_backup",   "list_members ",
                                                        "LIST_FUNDS", "import_backup\n", "dispatch_command"};

inline std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
  return h;
}

inline nlohmann::json build_arguments(const Command& command, std::string_view rest, std::uint8_t flags) {
  nlohmann::json args = nlohmann::json::object();
  const std::string text(rest);
  for (const Key& key : command.keys) {
    if (key.name == nullptr) break;
    switch (key.kind) {
      case Kind::text: args[key.name] = text; break;
      case Kind::i64: args[key.name] = static_cast<std::int64_t>(fnv1a(rest)); break;
      case Kind::i32: args[key.name] = static_cast<std::int64_t>(static_cast<std::int32_t>(fnv1a(rest))); break;
      case Kind::boolean: args[key.name] = (flags & 4) != 0; break;
    }
  }
  return args;
}

// Runs one input; whatever the command answers, it must answer without crashing.
inline void run_dispatch_input(AppState& state, const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const std::uint8_t selector = data[0];
  const std::uint8_t flags = data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::string name;
  const Command* command = nullptr;
  if (selector < kCommands.size()) {
    command = &kCommands[selector];
    name = command->name;
  } else if (selector < kCommands.size() + kNearMisses.size()) {
    name = kNearMisses[selector - kCommands.size()];
  } else {
    name = std::string(rest.substr(0, 24));
  }
  // Argon2id takes tens of milliseconds; let only one in 32 such inputs reach the command, so
  // the cheap commands still get most of the executions.
  if (command && command->argon2 && fnv1a(rest) % 32 != 0) return;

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
