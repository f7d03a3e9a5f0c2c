#pragma once
// The program's save dialog, shared by web view downloads and the backups the window saves
// itself: where to save, asking before an existing file is replaced, and the failure notice.
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace awf::shell {

struct SaveTarget {
  std::string uri;
  std::optional<std::filesystem::path> local_path;  // absent for a destination that is not a local file
};

// Shows the dialog, opened in the user's download folder with `suggested_name` filled in, and
// calls `on_answer` once: with the chosen target after Save, with std::nullopt after Cancel or
// when the dialog is closed.
void ask_where_to_save(GtkWindow* parent, const std::string& suggested_name,
                       std::function<void(std::optional<SaveTarget>)> on_answer);

// "The file could not be saved." with the reason beneath it.
void show_save_failure(GtkWindow* parent, const char* reason);

}  // namespace awf::shell
