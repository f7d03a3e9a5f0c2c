#include "bridge/early_replies.hpp"

#include <algorithm>
#include <exception>

#include "bridge/dispatch.hpp"

namespace awf::bridge {

EarlyReplies::EarlyReplies(AppState& state, std::vector<std::string> commands) : state_(state) {
  for (std::string& command : commands) early_.push_back(Early{std::move(command), std::nullopt, {}, false, false});
  worker_ = std::thread([this] { read_all(); });
}

EarlyReplies::~EarlyReplies() {
  if (worker_.joinable()) worker_.join();
}

std::optional<EarlyReplies::Stamp> EarlyReplies::stamp_now(AppState& state) {
  auto db = state.lock_db();
  if (!db) return std::nullopt;
  // Changes by other connections; the program's own show in its change count.
  auto version = db::query_row(**db, "PRAGMA data_version");
  if (!version) return std::nullopt;
  auto data_version = version->int64(0);
  if (!data_version) return std::nullopt;
  return Stamp{(*db)->total_changes(), *data_version};
}

void EarlyReplies::read_all() {
  for (std::size_t i = 0; i < early_.size(); ++i) {
    std::optional<std::string> envelope;
    Stamp stamp;
    try {
      // The command takes the database lock itself; an answer read between two equal stamps
      // was read from the database as both stamps saw it.
      const std::optional<Stamp> before = stamp_now(state_);
      std::string text = reply_envelope_text(answer_request(state_, early_[i].command, nlohmann::json::object()));
      const std::optional<Stamp> after = stamp_now(state_);
      if (before && after && *before == *after) {
        envelope = std::move(text);
        stamp = *after;
      }
    } catch (const std::exception&) {
      envelope.reset();  // the page's own request then reads it
    }
    {
      const std::lock_guard lock(mutex_);
      early_[i].envelope = std::move(envelope);
      early_[i].stamp = stamp;
      early_[i].ready = true;
    }
    ready_.notify_all();
  }
}

std::optional<std::string> EarlyReplies::take(std::string_view command) {
  std::optional<std::string> envelope;
  Stamp stamp;
  {
    std::unique_lock lock(mutex_);
    const auto found = std::ranges::find_if(early_, [&](const Early& e) { return e.command == command; });
    if (found == early_.end() || found->taken) return std::nullopt;
    ready_.wait(lock, [&] { return found->ready; });
    found->taken = true;
    envelope = std::move(found->envelope);
    stamp = found->stamp;
  }
  if (!envelope) return std::nullopt;
  // Nothing can change the database between this look and the page receiving the answer: the
  // page's requests are answered one at a time, on this thread.
  if (stamp_now(state_) != stamp) return std::nullopt;
  return envelope;
}

}  // namespace awf::bridge
