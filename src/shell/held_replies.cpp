/*
 * Keeps large reply texts under rising numbers and builds the path the page fetches each one from;
 * take() reads the number back out of that path and hands the bytes out once as GBytes. An
 * envelope with a request goes through repeats_ first, which may hand back shared bytes and an
 * earlier number, written as "=N". held_ is ordered by number, so erasing begin() drops the oldest
 * entries beyond kHeld.
 */
#include "shell/held_replies.hpp"

#include <charconv>
#include <memory>

namespace awf::shell {
namespace {

constexpr std::string_view kReplyFolder = "__reply/";

using SharedText = std::shared_ptr<const std::string>;

// Free function for the GBytes made in take(): deleting the boxed shared_ptr drops that reference
// to the string.
void free_shared(gpointer shared) { std::unique_ptr<SharedText> owned(static_cast<SharedText*>(shared)); }

}  // namespace

std::string HeldReplies::hold(std::string bytes, bool text, std::string_view request) {
  const std::uint64_t number = next_++;
  SharedText shared = std::make_shared<const std::string>(std::move(bytes));
  std::string same;
  if (!text && !request.empty()) {
    bridge::PageReplyRepeats::Remembered remembered = repeats_.remember(request, number, std::move(shared));
    shared = std::move(remembered.bytes);
    if (remembered.same_as) same.append("=").append(std::to_string(*remembered.same_as));
  }
  held_.insert_or_assign(number, std::move(shared));
  while (held_.size() > kHeld) held_.erase(held_.begin());
  std::string path = "/";
  // For example, reply 3 whose envelope equals reply 1's gives "/__reply/3.json=1", and a string
  // result numbered 4 gives "/__reply/4.txt".
  path.append(kReplyFolder).append(std::to_string(number)).append(text ? ".txt" : ".json").append(same);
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
  // The shared_ptr is moved into a heap box that the GBytes owns, so the bytes are not copied and
  // stay alive until the GBytes is released; erasing the entry makes a second take() return
  // nullptr.
  auto owned = std::make_unique<SharedText>(std::move(found->second));
  held_.erase(found);
  const std::string& bytes = **owned;
  return g_bytes_new_with_free_func(bytes.data(), bytes.size(), free_shared, owned.release());
}

bool HeldReplies::is_reply_path(std::string_view path) { return path.starts_with(kReplyFolder); }

}  // namespace awf::shell
