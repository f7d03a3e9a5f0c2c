#pragma once
// Where a command's string result (a backup of many megabytes) goes as its writer makes it: the
// bridge gives the sink, the body writes into it while it still holds its locks, and the sink
// decides what becomes of the bytes (escaped into a reply on a stream, kept as the text itself).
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

 private:
  StringForm form_;
};

}  // namespace awf::json
