#pragma once
// Large replies on their way to the page. A reply of many megabytes is not put into a JavaScript
// string on the main thread and copied through the message channel; it is held here and the page
// fetches it once from app://localhost/ (see page_bridge.cpp), as bytes it decodes itself.
#include <glib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace awf::shell {

class HeldReplies {
 public:
  // Holds `bytes` and returns the path the page fetches them from: ".txt" for a string result's
  // text, ".json" for a whole envelope.
  std::string hold(std::string bytes, bool text);

  // The bytes held under `path` (as the scheme sees it, without the leading '/'), handed out
  // once; nullptr for any other path. The caller owns the returned reference.
  GBytes* take(std::string_view path);

  static bool is_reply_path(std::string_view path);

 private:
  std::map<std::string, std::string, std::less<>> held_;
  std::uint64_t next_ = 0;
};

}  // namespace awf::shell
