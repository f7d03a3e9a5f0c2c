#pragma once
// Writing a file the user saved (a backup the window downloaded) to its destination ourselves,
// so the file is owner-only and a failure names its real cause ("No space left on device")
// rather than the web view's generic text. Called by the window's download handling.
#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace awf::app {

// Copies `source` to `destination`. A new file is created 0600; an existing one keeps its
// mode without the bits beyond 0600. A regular file is replaced only once the whole copy is
// on disk (written beside it, then renamed), so a failed save leaves the old file as it was;
// anything else (a device, a pipe) is written in place. Errors are the operating system's text.
Status save_private_copy(const std::filesystem::path& source, const std::filesystem::path& destination);

// The same with `bytes` as the content: a backup the window holds, saved without a staged copy.
Status save_private_bytes(std::string_view bytes, const std::filesystem::path& destination);

}  // namespace awf::app
