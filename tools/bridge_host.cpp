// bridge-host DBPATH: a development and test driver of dispatch_command over stdio.
// Opens DBPATH exactly as the program's setup hook does, then answers one JSON request per
// input line, {"command": NAME, "args": {...}}, with one line {"ok": VALUE} or {"error": TEXT}.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/reply_sink.hpp"

namespace {

// Each reply as one line on standard output; a string result (a backup) is escaped into it as
// the command writes it, so no reply is ever held whole.
class StdoutReply final : public awf::bridge::ReplySink {
 public:
  StdoutReply() : ReplySink(awf::json::StringForm::Escaped) {}

  void write(std::string_view bytes) override {
    if (!open_) {
      put(awf::bridge::kOkStringOpen);
      open_ = true;
    }
    put(bytes);
  }
  void end_string() override {
    write({});
    put(awf::bridge::kOkStringClose);
    end_line();
  }
  void envelope(std::string text) override {
    if (open_) {
      // The command failed after its text had begun (the machine failing it, as every row was
      // checked before the first byte): the line ends unterminated, which no reader takes for a
      // whole reply, and the reason goes to standard error.
      std::cerr << "bridge-host: the reply broke off: " << text << "\n";
    } else {
      put(text);
    }
    end_line();
  }

 private:
  static void put(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
  void end_line() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
    open_ = false;
  }
  bool open_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bridge-host DBPATH\n";
    return 2;
  }
  auto state = awf::app::open_app_state(argv[1], std::make_shared<awf::core::SystemClock>());
  if (!state) {
    std::cerr << "Failed to setup app: error encountered during setup hook: " << state.error() << "\n";
    return 101;
  }
  // Unsynchronised streams read a request line in blocks rather than a character at a time,
  // which counts for a backup's text of many megabytes.
  std::ios::sync_with_stdio(false);
  std::string line;
  StdoutReply reply;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    // The line is freed once read: the command then holds its text only as its argument.
    awf::answer_request_into(
        **state, line, [&line] { std::string().swap(line); }, reply);
  }
  return 0;
}
