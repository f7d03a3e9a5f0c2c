#include "shell/held_replies.hpp"

#include <charconv>
#include <memory>

namespace awf::shell {
namespace {

constexpr std::string_view kReplyFolder = "__reply/";

void free_text(gpointer text) { std::unique_ptr<std::string> owned(static_cast<std::string*>(text)); }

}  // namespace

std::string HeldReplies::hold(std::string bytes, bool text) {
  const std::uint64_t number = next_++;
  held_.insert_or_assign(number, std::move(bytes));
  while (held_.size() > kHeld) held_.erase(held_.begin());
  std::string path = "/";
  path.append(kReplyFolder).append(std::to_string(number)).append(text ? ".txt" : ".json");
  return path;
}

GBytes* HeldReplies::take(std::string_view path) {
  if (!is_reply_path(path)) return nullptr;
  path.remove_prefix(kReplyFolder.size());
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), number);
  const std::string_view suffix(end, static_cast<std::size_t>(path.data() + path.size() - end));
  if (error != std::errc() || (suffix != ".txt" && suffix != ".json")) return nullptr;
  const auto found = held_.find(number);
  if (found == held_.end()) return nullptr;
  auto owned = std::make_unique<std::string>(std::move(found->second));
  held_.erase(found);
  std::string* bytes = owned.release();
  return g_bytes_new_with_free_func(bytes->data(), bytes->size(), free_text, bytes);
}

bool HeldReplies::is_reply_path(std::string_view path) { return path.starts_with(kReplyFolder); }

}  // namespace awf::shell
