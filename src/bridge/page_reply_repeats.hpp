#pragma once
// A large reply the page was sent for a request, remembered so that the next reply to the same
// request, when equal to it byte for byte, can travel as "the same as reply N": the page then
// parses the text it already has instead of fetching and decoding megabytes again (a member list
// after every reload). Only the latest few requests are remembered.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace awf::bridge {

class PageReplyRepeats {
 public:
  struct Remembered {
    // The number of the earlier reply `bytes` equals, if any.
    std::optional<std::uint64_t> same_as;
    // The bytes to hold under the new number: the earlier reply's when they are equal, so that
    // one copy serves both.
    std::shared_ptr<const std::string> bytes;
  };

  // Remembers `bytes`, sent under `number`, as the latest reply to `request` (the request's
  // exact text), and says whether the reply remembered before it was the same.
  Remembered remember(std::string_view request, std::uint64_t number, std::shared_ptr<const std::string> bytes);

  // Forgets every reply: a new document has none of them.
  void forget_all() { seen_.clear(); }

  static constexpr std::size_t kRequests = 4;

 private:
  struct Seen {
    std::string request;
    std::uint64_t number;
    std::shared_ptr<const std::string> bytes;
  };
  std::vector<Seen> seen_;  // oldest first
};

}  // namespace awf::bridge
