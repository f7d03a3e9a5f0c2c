#pragma once
// Large replies on their way to the page. A reply of many megabytes is not put into a JavaScript
// string on the main thread and copied through the message channel; it is held here and the page
// fetches it once from app://localhost/ (see page_bridge.cpp), as bytes it decodes itself, or
// points a download at it. A reply equal to the last one held for the same request names that
// one too ("…=N"): a page that still has its text need not fetch it again.
#include <glib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/page_reply_repeats.hpp"

namespace awf::shell {

class HeldReplies {
 public:
  // Holds `bytes` and returns the path the page fetches them from: ".txt" for a string result's
  // text, ".json" for a whole envelope. An envelope equal to the last one held for `request`
  // (the request's text; empty for a request not to be compared) gets "=N" after its path, N
  // being that earlier reply's number. Only the latest kHeld replies are kept: the page fetches
  // each as soon as it is answered, so an older one is never wanted again.
  std::string hold(std::string bytes, bool text, std::string_view request = {});

  // The bytes held under `path` (as the scheme sees it, without the leading '/'), handed out
  // once; nullptr for any other path. The caller owns the returned reference.
  GBytes* take(std::string_view path);

  // Drops every held and remembered reply: a new document fetches none of its predecessor's.
  void drop_all() {
    held_.clear();
    repeats_.forget_all();
  }

  static bool is_reply_path(std::string_view path);

  static constexpr std::size_t kHeld = 8;

 private:
  std::map<std::uint64_t, std::shared_ptr<const std::string>> held_;
  bridge::PageReplyRepeats repeats_;
  std::uint64_t next_ = 0;
};

}  // namespace awf::shell
