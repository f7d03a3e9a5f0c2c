#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/page_reply_repeats.hpp"

namespace awf::testing {
namespace {

using bridge::PageReplyRepeats;

std::shared_ptr<const std::string> text(std::string bytes) { return std::make_shared<const std::string>(bytes); }

constexpr const char* kMembers = R"({"command":"list_members","args":{}})";
constexpr const char* kBalances = R"({"command":"pledge_balances","args":{}})";

// A reply names an earlier one only when it answers the same request text with the same bytes,
// and then shares that reply's bytes; otherwise it is held as given.
TEST(PageReplyRepeats, AReplyIsTheSameAsTheLastOneOnlyForTheSameRequestAndBytes) {
  struct Step {
    const char* request;
    std::string bytes;
    std::optional<std::uint64_t> same_as;
  };
  const std::vector<Step> steps = {
      {kMembers, R"({"ok":[1]})", std::nullopt},
      {kMembers, R"({"ok":[1]})", 0},
      {kMembers, R"({"ok":[1]})", 1},  // the latest, not the first
      {kBalances, R"({"ok":[1]})", std::nullopt},
      {kMembers, R"({"ok":[2]})", std::nullopt},  // a total changed
      {kMembers, R"({"ok":[1]})", std::nullopt},  // only the last reply counts
      {R"({"command":"list_members","args":{ }})", R"({"ok":[1]})", std::nullopt},
      {kBalances, R"({"ok":[1]})", 3},
      {kMembers, R"({"ok":[1]})", 5},
  };
  PageReplyRepeats repeats;
  std::vector<std::shared_ptr<const std::string>> held;
  for (std::uint64_t number = 0; number < steps.size(); ++number) {
    const Step& step = steps[number];
    auto given = text(step.bytes);
    const PageReplyRepeats::Remembered remembered = repeats.remember(step.request, number, given);
    EXPECT_EQ(remembered.same_as, step.same_as) << "step " << number;
    ASSERT_NE(remembered.bytes, nullptr);
    EXPECT_EQ(*remembered.bytes, step.bytes) << "step " << number;
    if (step.same_as)
      EXPECT_EQ(remembered.bytes, held[*step.same_as]) << "step " << number;
    else
      EXPECT_EQ(remembered.bytes, given) << "step " << number;
    held.push_back(remembered.bytes);
  }
}

// Only the latest requests are remembered, and none once a new document is loaded.
TEST(PageReplyRepeats, OldRequestsAndANewDocumentForgetTheirReplies) {
  PageReplyRepeats repeats;
  std::uint64_t number = 0;
  const auto request = [](std::size_t i) {
    return R"({"command":"list_members","args":{"n":)" + std::to_string(i) + "}}";
  };
  for (std::size_t i = 0; i <= PageReplyRepeats::kRequests; ++i) repeats.remember(request(i), number++, text("same"));
  EXPECT_EQ(repeats.remember(request(0), number++, text("same")).same_as, std::nullopt);
  EXPECT_EQ(repeats.remember(request(PageReplyRepeats::kRequests), number++, text("same")).same_as,
            PageReplyRepeats::kRequests);
  repeats.forget_all();
  EXPECT_EQ(repeats.remember(request(0), number++, text("same")).same_as, std::nullopt);
}

}  // namespace
}  // namespace awf::testing
