/*
 * Keeps the latest reply for each request text in a short list, oldest first, and compares each
 * new reply byte for byte with the one remembered for the same request.
 */
#include "bridge/page_reply_repeats.hpp"

#include <algorithm>
#include <utility>

namespace awf::bridge {

PageReplyRepeats::Remembered PageReplyRepeats::remember(std::string_view request, std::uint64_t number,
                                                        std::shared_ptr<const std::string> bytes) {
  Remembered remembered{std::nullopt, std::move(bytes)};
  const auto found = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.request == request; });
  if (found != seen_.end()) {
    if (*found->bytes == *remembered.bytes) {
      remembered.same_as = found->number;
      remembered.bytes = found->bytes;
    }
    // Erasing and then appending moves the request to the newest end, whether or not its reply
    // changed.
    seen_.erase(found);
  }
  seen_.push_back(Seen{std::string(request), number, remembered.bytes});
  // With more than kRequests distinct requests, the oldest is dropped; a fifth request pushes out
  // the first.
  if (seen_.size() > kRequests) seen_.erase(seen_.begin());
  return remembered;
}

}  // namespace awf::bridge
