#pragma once
// Where a command's string result (a backup of many megabytes) goes as its writer makes it: the
// bridge gives the sink, the body writes into it while it still holds its locks, and the sink
// decides what becomes of the bytes (escaped into a reply on a stream, kept as the text itself).
#include <cstddef>
#include <string>
#include <string_view>

namespace awf::json {

enum class StringForm {
  Raw,      // the string's own bytes
  Escaped,  // the inside of its JSON string literal: escaped, without the quotes
};

class StringSink {
 public:
  explicit StringSink(StringForm form) : form_(form) {}
  StringSink(const StringSink&) = delete;
  StringSink& operator=(const StringSink&) = delete;
  virtual ~StringSink() = default;

  // The form every write comes in.
  StringForm form() const { return form_; }

  // The buffer a sink that keeps the whole string appends it to, which the writer may then fill
  // in place and mend at any earlier offset; nullptr for a sink that passes its bytes on as they
  // come, which a writer must give its string in order, each byte once.
  virtual std::string* whole() { return nullptr; }

  // The next bytes of the string, in form().
  virtual void write(std::string_view bytes) = 0;

  // True for a sink that passes its bytes on into something that can still be written over (a
  // file at its end): a writer may then give its string before it knows all of it, and mend it
  // or take it back once it does.
  virtual bool can_mend() const { return false; }
  // Writes `bytes` over bytes already given, from `offset` counted in form() from the string's
  // first byte; false when that failed.
  virtual bool mend(std::size_t /*offset*/, std::string_view /*bytes*/) { return false; }
  // Takes back every byte of the string given so far, as if none had been; false when that failed.
  virtual bool take_back() { return false; }

 private:
  StringForm form_;
};

}  // namespace awf::json
