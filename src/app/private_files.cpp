#include "app/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace awf::app {
namespace {

constexpr mode_t kPermissionBits = 07777;

Status last_os_error() { return fail(os_error_text(errno)); }

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// 0, or the errno of the stat or chmod that failed.
int narrow_mode_errno(const std::filesystem::path& path, mode_t allowed) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  const mode_t mode = info.st_mode & kPermissionBits;
  if ((mode & ~allowed) == 0) return 0;
  if (::chmod(path.c_str(), mode & allowed) != 0) return errno;
  return 0;
}

}  // namespace

std::string os_error_text(int code) { return std::generic_category().message(code); }

Status make_private_folder(const std::filesystem::path& folder, ExistingFolder existing) {
  std::filesystem::path prefix;
  for (const auto& part : folder) {
    prefix /= part;
    // Something that exists and is not a folder fails at the next step, with the system's text.
    if (::mkdir(prefix.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return last_os_error();
  }
  if (!is_folder(folder)) return fail(os_error_text(ENOTDIR));
  if (existing == ExistingFolder::kKeep) return {};
  // A folder on a read-only medium, or owned by another account, keeps its mode: its file may
  // still be read, and opening it tells what else is wrong.
  const int error = narrow_mode_errno(folder, kPrivateFolderMode);
  if (error == 0 || error == EROFS || error == EPERM) return {};
  return fail(os_error_text(error));
}

Status make_private_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno != EEXIST) return last_os_error();
  return narrow_mode(file, kPrivateFileMode);
}

Status narrow_mode(const std::filesystem::path& path, mode_t allowed) {
  const int error = narrow_mode_errno(path, allowed);
  if (error != 0) return fail(os_error_text(error));
  return {};
}

}  // namespace awf::app
