#pragma once
// The reading state that every reader of one document shares: the input bytes, a cursor, the
// nesting budget and the first fault met. Readers return false on a fault; the fault itself
// stays here until the entry turns it into text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace awf::json {

// Text input is taken as UTF-8 already; byte input must prove it for every string it reads.
enum class InputKind { Text, Bytes };

// What a skipped value must pass: the grammar alone (a backup document, whose faults a skipped
// value can only meet in its syntax), or every check a read value passes (a web-edition file,
// which a strict parser refuses whole for any value it refuses).
enum class SkipCheck { Grammar, Full };

struct ReadFault {
  static constexpr std::size_t kUnplaced = static_cast<std::size_t>(-1);
  std::string message;
  // How many bytes from the start of the input the position counts.
  std::size_t offset = kUnplaced;
};

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

// Line = 1 + line feeds among the first `offset` bytes; column = bytes after the last of them.
TextPosition position_of(std::string_view input, std::size_t offset);

class JsonCursor {
 public:
  static constexpr int kNestingBudget = 128;
  static constexpr int kEnd = -1;

  JsonCursor(std::string_view input, InputKind kind, SkipCheck skip = SkipCheck::Grammar)
      : input_(input), kind_(kind), skip_(skip) {}

  std::string_view input() const { return input_; }
  bool checks_utf8() const { return kind_ == InputKind::Bytes; }
  bool checks_skipped_values() const { return skip_ == SkipCheck::Full; }
  std::size_t offset() const { return pos_; }
  void seek(std::size_t offset) { pos_ = offset; }

  // The next byte without reading it, or kEnd.
  int peek() const { return pos_ < input_.size() ? static_cast<unsigned char>(input_[pos_]) : kEnd; }
  void advance() { ++pos_; }
  // Reads one byte; kEnd (and no move) at the end of the input.
  int take() {
    const int b = peek();
    if (b != kEnd) ++pos_;
    return b;
  }
  // Skips space, tab, line feed and carriage return; returns the next byte or kEnd.
  int skip_white_space() {
    // Most calls stand on the next token already.
    if (pos_ < input_.size() && static_cast<unsigned char>(input_[pos_]) > ' ') {
      return static_cast<unsigned char>(input_[pos_]);
    }
    return skip_white_space_run();
  }

  // Takes one unit of the nesting budget before an array or object opens at the cursor.
  bool enter_nesting();
  void leave_nesting() { ++budget_; }

  // Faults; each returns false. fail_here counts the bytes read so far, fail_next the next byte
  // too (the byte at which a syntax fault shows, or the whole input at its end).
  bool fail_here(std::string message) { return fail_at(std::move(message), pos_); }
  bool fail_next(std::string message);
  bool fail_at(std::string message, std::size_t offset);
  // A fault of a record as a whole, placed once the record's closing bracket has been read.
  bool fail_unplaced(std::string message) { return fail_at(std::move(message), ReadFault::kUnplaced); }
  void place_fault_here();

  bool has_fault() const { return fault_.has_value(); }
  const ReadFault& fault() const { return *fault_; }
  // "{message} at line {line} column {column}".
  std::string fault_text() const;

 private:
  // skip_white_space past the white space at the cursor.
  int skip_white_space_run();
  std::string_view input_;
  std::size_t pos_ = 0;
  int budget_ = kNestingBudget;
  InputKind kind_;
  SkipCheck skip_;
  std::optional<ReadFault> fault_;
};

}  // namespace awf::json
