#pragma once
// Donors' records are for the owner's account only: the folders and files that hold them are
// created owner-only, and an existing one that grants others more is narrowed. Called by the
// start-up path for the data folder and the database file, and by the window for saved backups.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace awf::app {

inline constexpr mode_t kPrivateFolderMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// Whose an existing folder is: the program's own data folder is narrowed like its file; a
// folder the user named (a tool given a path such as /tmp/church.sqlite) is shared with other
// files and keeps its mode.
enum class ExistingFolder { kNarrow, kKeep };

// Creates `folder` and every missing ancestor with kPrivateFolderMode; with kNarrow an existing
// `folder` that grants more loses the extra bits (its ancestors are left as they are), unless its
// medium is read-only or its owner another account. Errors are the operating system's text.
Status make_private_folder(const std::filesystem::path& folder, ExistingFolder existing = ExistingFolder::kNarrow);

// Creates `file` empty with kPrivateFileMode when it is missing, else narrows it to that mode.
Status make_private_file(const std::filesystem::path& file);

// Clears the bits of `path`'s mode that `allowed` lacks; nothing happens when there are none.
Status narrow_mode(const std::filesystem::path& path, mode_t allowed);

// The operating system's text for an errno value ("No space left on device").
std::string os_error_text(int code);

}  // namespace awf::app
