/*
 * Turns byte offsets into line and column positions and holds JsonCursor's out-of-line members:
 * skipping runs of white space, spending the nesting budget, and recording and formatting the
 * first fault.
 */
#include "json/cursor.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace awf::json {

TextPosition position_of(std::string_view input, std::size_t offset) {
  // The offset is clamped, so any offset past the end, kUnplaced included, counts the whole input.
  const std::string_view counted = input.substr(0, std::min(offset, input.size()));
  TextPosition at;
  at.line = 1 + static_cast<std::size_t>(std::count(counted.begin(), counted.end(), '\n'));
  const std::size_t last_feed = counted.rfind('\n');
  at.column = last_feed == std::string_view::npos ? counted.size() : counted.size() - last_feed - 1;
  return at;
}

int JsonCursor::skip_white_space_run() {
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
  while (pos_ < input_.size()) {
    // A pretty-printed document's indentation, eight spaces at a time.
    if (input_.size() - pos_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, input_.data() + pos_, 8);
      if (w == kEightSpaces) {
        pos_ += 8;
        continue;
      }
    }
    const char b = input_[pos_];
    if (b != ' ' && b != '\t' && b != '\n' && b != '\r') return static_cast<unsigned char>(b);
    ++pos_;
  }
  return kEnd;
}

bool JsonCursor::enter_nesting() {
  // The budget starts at 128 and an open fails once only 1 is left, so at most 127 arrays or
  // objects nest.
  if (budget_ <= 1) return fail_next("recursion limit exceeded");
  --budget_;
  return true;
}

bool JsonCursor::fail_next(std::string message) {
  // Clamped so that a fault at the end of the input points at its last byte count rather than past
  // it.
  return fail_at(std::move(message), std::min(pos_ + 1, input_.size()));
}

bool JsonCursor::fail_at(std::string message, std::size_t offset) {
  // The innermost reader that gives up fixes the fault; outer readers only pass it on.
  if (!fault_) fault_ = ReadFault{std::move(message), offset};
  return false;
}

void JsonCursor::place_fault_here() {
  if (fault_ && fault_->offset == ReadFault::kUnplaced) fault_->offset = pos_;
}

std::string JsonCursor::fault_text() const {
  if (!fault_) return {};
  // A fault never placed is reported at the cursor's current position.
  const TextPosition at = position_of(input_, fault_->offset == ReadFault::kUnplaced ? pos_ : fault_->offset);
  return fmt::format("{} at line {} column {}", fault_->message, at.line, at.column);
}

}  // namespace awf::json
