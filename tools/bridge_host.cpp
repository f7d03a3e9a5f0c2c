// bridge-host DBPATH: a development and test driver of dispatch_command over stdio.
// Opens DBPATH exactly as the program's setup hook does, then answers one JSON request per
// input line, {"command": NAME, "args": {...}}, with one line {"ok": VALUE} or {"error": TEXT}.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
      line_at_ = std::fflush(stdout) == 0 ? file_end_offset() : -1;
      string_at_ = -1;
      put(awf::bridge::kOkStringOpen);
      if (line_at_ >= 0) string_at_ = line_at_ + static_cast<off_t>(awf::bridge::kOkStringOpen.size());
      open_ = true;
    }
    put(bytes);
  }
  // Standard output that is a regular file written at its end (not appended to by others) can
  // be written over where the string began, and cut back to where its line began.
  bool can_mend() const override { return file_end_offset() >= 0; }
  bool mend(std::size_t offset, std::string_view bytes) override {
    if (!open_ || string_at_ < 0 || std::fflush(stdout) != 0) return false;
    const off_t at = string_at_ + static_cast<off_t>(offset);
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n =
          ::pwrite(STDOUT_FILENO, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool take_back() override {
    if (!open_) return true;
    if (string_at_ < 0 || std::fflush(stdout) != 0 || ::ftruncate(STDOUT_FILENO, line_at_) != 0 ||
        ::fseeko(stdout, line_at_, SEEK_SET) != 0) {
      return false;
    }
    open_ = false;
    return true;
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
  static void put(std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
  // Where standard output writes next, when that is the end of a regular file it does not
  // append to; -1 otherwise. Buffered bytes not yet written are not counted.
  static off_t file_end_offset() {
    struct stat st {};
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) != 0 || ::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const off_t at = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    return at >= 0 && at == st.st_size ? at : -1;
  }
  void end_line() {
    std::fputc('\n', stdout);
    std::fflush(stdout);
    open_ = false;
  }
  bool open_ = false;
  off_t line_at_ = -1;    // the file offset of the streamed reply's line
  off_t string_at_ = -1;  // and of its string's first byte
};

// Request lines read from a descriptor in large blocks straight into the line's own buffer. A
// regular file's remaining size is reserved at once, so a line of a backup's size is neither
// copied as it grows nor left with unused room as large again.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {
    struct stat st {};
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size > at) {
      left_ = static_cast<std::size_t>(st.st_size - at);
    }
  }

  // The next line without its line feed (a last line without one too); false at the end, or
  // when reading fails.
  bool next(std::string& line) {
    line = std::move(pending_);
    pending_.clear();
    std::size_t searched = 0;
    for (;;) {
      if (const void* feed = std::memchr(line.data() + searched, '\n', line.size() - searched)) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(feed) - line.data());
        pending_.assign(line, at + 1);
        line.resize(at);
        return true;
      }
      searched = line.size();
      if (ended_) return !line.empty();
      // A file's rest fits at once, with the byte that finds its end; a pipe's line doubles.
      if (line.size() == line.capacity()) {
        line.reserve(left_ > 0 ? line.size() + left_ + 1 : std::max(2 * line.capacity(), line.size() + kBlock));
        in_large_pages(line.data() + line.size(), line.capacity() - line.size());
      }
      const std::size_t from = line.size();
      line.resize(from + std::min(kBlock, line.capacity() - from));
      const ssize_t n = read_some(line.data() + from, line.size() - from);
      line.resize(from + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (n <= 0) ended_ = true;
      left_ -= std::min(left_, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  // Memory touched for the first time is slow to come by on some machines, one fault per page;
  // a backup's buffer then asks for large pages, 512 times fewer faults. Only a hint: the
  // buffer is the same without them.
  static void in_large_pages(char* from, std::size_t n) {
    constexpr std::size_t kLargeFrom = std::size_t{64} << 20;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (n < kLargeFrom || page == 0) return;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(from) + n) / page * page;
    (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }

  ssize_t read_some(char* to, std::size_t n) const {
    for (;;) {
      const ssize_t got = ::read(fd_, to, n);
      if (got >= 0 || errno != EINTR) return got;
    }
  }

  int fd_;
  std::size_t left_ = 0;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bridge-host DBPATH\n";
    return 2;
  }
  auto state =
      awf::app::open_app_state(argv[1], std::make_shared<awf::core::SystemClock>(), awf::app::ExistingFolder::kKeep);
  if (!state) {
    std::cerr << "Failed to setup app: error encountered during setup hook: " << state.error() << "\n";
    return 101;
  }
  LineReader lines(STDIN_FILENO);
  std::string line;
  StdoutReply reply;
  while (lines.next(line)) {
    if (line.empty()) continue;
    // The line goes to the reading: a backup's text becomes its argument where it stands.
    awf::answer_request_into(**state, std::move(line), reply);
    line = std::string();
  }
  return 0;
}
