/*
 * Saves a file for the user through file descriptors this code opens itself. A regular destination
 * gets a hidden staged copy beside it, which is filled, given its final mode, flushed, closed and
 * renamed over the destination. Any other destination is truncated and written in place.
 * FileDescriptor and StagedFile tie closing and removal to scope, so each early return cleans up.
 * save_private_copy streams from a source file and save_private_bytes writes from memory, both
 * through save_private.
 */
#include "app/saved_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "app/private_files.hpp"

namespace awf::app {
namespace {

Error last_os_error() { return fail(os_error_text(errno)); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, since a full disk may only show at close.
  Status close() {
    // The field is cleared first, so the destructor never closes this descriptor again, even when
    // this close fails.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return last_os_error();
    return {};
  }

 private:
  int fd_;
};

// A file beside the destination that is removed unless it was renamed into place.
class StagedFile {
 public:
  explicit StagedFile(std::string path) : path_(std::move(path)) {}
  ~StagedFile() {
    // The staged copy is unlinked on every return that comes before kept().
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  void kept() { path_.clear(); }

 private:
  std::string path_;
};

Status write_all(int to, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(to, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried, and a short write loops on the remaining bytes.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return last_os_error();
    done += static_cast<std::size_t>(put);
  }
  return {};
}

Status copy_all(int from, int to) {
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_os_error();
    // A read of zero bytes means end of file, which ends the copy successfully.
    if (got == 0) return {};
    AWF_TRY(write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(got))));
  }
}

// Writes the destination with `fill`, as save_private_copy describes.
template <class Fill>
Status save_private(const std::filesystem::path& destination, const Fill& fill) {
  struct stat existing {};
  const bool exists = ::stat(destination.c_str(), &existing) == 0;
  // A device, pipe or other non-regular destination is opened and truncated in place, since
  // renaming over it would replace the node itself.
  if (exists && !S_ISREG(existing.st_mode)) {
    FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!out.valid()) return last_os_error();
    AWF_TRY(fill(out.get()));
    return out.close();
  }

  // The staged name is a dot, the destination's name and six X's that mkostemp replaces:
  // backup.json becomes, say, .backup.json.ab12Cd in the same folder, so the rename stays on one
  // file system.
  std::string name = ".";
  name += destination.filename().string();
  name += ".XXXXXX";
  std::string staged = (destination.parent_path() / name).string();
  FileDescriptor out(::mkostemp(staged.data(), O_CLOEXEC));  // created 0600
  if (!out.valid()) return last_os_error();
  StagedFile guard(staged);
  AWF_TRY(fill(out.get()));
  // An existing file keeps only the bits of its mode that lie inside 0600: 0644 becomes 0600 and
  // 0400 stays 0400. A new file gets 0600.
  const mode_t mode = exists ? (existing.st_mode & kPrivateFileMode) : kPrivateFileMode;
  // The mode is set and the data flushed to disk before the rename, so the replacement is complete
  // when it takes the old file's place.
  if (::fchmod(out.get(), mode) != 0 || ::fsync(out.get()) != 0) return last_os_error();
  AWF_TRY(out.close());
  // rename swaps the destination in one step, so a reader sees either the old file or the whole
  // new one.
  if (::rename(staged.c_str(), destination.c_str()) != 0) return last_os_error();
  // Disarms the guard so the destructor does not unlink the staged name after it has been renamed.
  guard.kept();
  return {};
}

}  // namespace

Status save_private_copy(const std::filesystem::path& source, const std::filesystem::path& destination) {
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return last_os_error();
  // The lambda borrows `in`, which stays open until save_private returns.
  return save_private(destination, [&in](int out) { return copy_all(in.get(), out); });
}

Status save_private_bytes(std::string_view bytes, const std::filesystem::path& destination) {
  return save_private(destination, [bytes](int out) { return write_all(out, bytes); });
}

}  // namespace awf::app
