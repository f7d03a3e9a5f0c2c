#include "shell/held_replies.hpp"

#include <memory>

namespace awf::shell {
namespace {

constexpr std::string_view kReplyFolder = "__reply/";

void free_text(gpointer text) { std::unique_ptr<std::string> owned(static_cast<std::string*>(text)); }

}  // namespace

std::string HeldReplies::hold(std::string bytes, bool text) {
  std::string path = std::string(kReplyFolder) + std::to_string(next_++) + (text ? ".txt" : ".json");
  held_.insert_or_assign(path, std::move(bytes));
  return "/" + path;
}

GBytes* HeldReplies::take(std::string_view path) {
  const auto found = held_.find(path);
  if (found == held_.end()) return nullptr;
  auto owned = std::make_unique<std::string>(std::move(found->second));
  held_.erase(found);
  std::string* text = owned.release();
  return g_bytes_new_with_free_func(text->data(), text->size(), free_text, text);
}

bool HeldReplies::is_reply_path(std::string_view path) { return path.starts_with(kReplyFolder); }

}  // namespace awf::shell
