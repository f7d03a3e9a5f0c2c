#pragma once
// The answers to the page's first large reads, worked out on a thread of their own while the
// window and its web process start, so that a large church's member list is ready by the time
// the page asks for it rather than being read only then.
//
// An answer is handed out once, to a request of its command, and only while the database is
// as it was when the answer was read: no row changed through the program's connection and no
// commit by another connection since. It is then the very text the command would answer. Only
// commands that take no arguments and read nothing but the database may be listed.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_state.hpp"

namespace awf::bridge {

class EarlyReplies {
 public:
  // Starts reading the answers to `commands`, in order. `state` must outlive this object.
  EarlyReplies(AppState& state, std::vector<std::string> commands);
  ~EarlyReplies();  // waits for the reading under way
  EarlyReplies(const EarlyReplies&) = delete;
  EarlyReplies& operator=(const EarlyReplies&) = delete;

  // The reply envelope for a request of `command` when its answer was read early and still
  // holds (waiting for it if it is being read); std::nullopt otherwise, and for every later call.
  std::optional<std::string> take(std::string_view command);

 private:
  // What the database was when an answer was read.
  struct Stamp {
    std::int64_t own_changes = -1;
    std::int64_t data_version = -1;
    bool operator==(const Stamp&) const = default;
  };
  struct Early {
    std::string command;
    std::optional<std::string> envelope;  // empty when it could not be read still
    Stamp stamp;
    bool ready = false;
    bool taken = false;
  };

  static std::optional<Stamp> stamp_now(AppState& state);
  void read_all();

  AppState& state_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Early> early_;
  std::thread worker_;  // last: it starts once everything above is in place
};

}  // namespace awf::bridge
