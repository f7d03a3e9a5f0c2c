#include "shell/downloads.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "app/saved_copy.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/save_dialog.hpp"

namespace awf::shell {
namespace {

// The web view writes a download into a private folder of its own; the program then copies it
// to the chosen file itself, owner-only and with the system's reason when that fails (the web
// view reports every write failure as a cancelled load).
struct StagedSave {
  StagedSave(std::filesystem::path staging_folder, std::filesystem::path chosen)
      : folder(std::move(staging_folder)), destination(std::move(chosen)) {}
  ~StagedSave() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  StagedSave(const StagedSave&) = delete;
  StagedSave& operator=(const StagedSave&) = delete;

  std::filesystem::path staged() const { return folder / "download"; }

  std::filesystem::path folder;
  std::filesystem::path destination;
  bool failed = false;
};

constexpr const char* kStagedSaveKey = "awf-staged-save";

void free_staged(gpointer data) { std::unique_ptr<StagedSave> owned(static_cast<StagedSave*>(data)); }

// Points the download at a staged file when the destination is a local file; otherwise (or
// when no private folder can be made) the web view writes the destination itself.
void set_destination(WebKitDownload* download, const char* uri, const char* local_path) {
  if (local_path != nullptr) {
    g_autofree char* folder = g_dir_make_tmp("amberwickfold-save-XXXXXX", nullptr);  // created 0700
    if (folder != nullptr) {
      auto staged = std::make_unique<StagedSave>(folder, local_path);
      g_autofree char* staged_uri = g_filename_to_uri(staged->staged().c_str(), nullptr, nullptr);
      if (staged_uri != nullptr) {
        webkit_download_set_destination(download, staged_uri);
        g_object_set_data_full(G_OBJECT(download), kStagedSaveKey, staged.release(), free_staged);
        return;
      }
    }
  }
  webkit_download_set_destination(download, uri);
}

GtkWindow* dialog_parent(WebKitDownload* download, GtkWindow* fallback) {
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top)) return GTK_WINDOW(top);
  }
  return fallback;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer parent) {
  auto pending = std::make_shared<GObjectPtr<WebKitDownload>>(retain(download));
  ask_where_to_save(dialog_parent(download, static_cast<GtkWindow*>(parent)),
                    suggested_name != nullptr ? suggested_name : "", [pending](std::optional<SaveTarget> target) {
                      WebKitDownload* chosen = pending->get();
                      if (!target) return webkit_download_cancel(chosen);
                      // The dialog has already asked before replacing an existing file.
                      webkit_download_set_allow_overwrite(chosen, TRUE);
                      set_destination(chosen, target->uri.c_str(),
                                      target->local_path ? target->local_path->c_str() : nullptr);
                    });
  return TRUE;  // the destination follows from the dialog's answer
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer parent) {
  if (auto* staged = static_cast<StagedSave*>(g_object_get_data(G_OBJECT(download), kStagedSaveKey))) {
    staged->failed = true;
  }
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  show_save_failure(dialog_parent(download, static_cast<GtkWindow*>(parent)), error->message);
}

// Runs after a success, and after "failed" when there was none.
void on_download_finished(WebKitDownload* download, gpointer parent) {
  auto* staged = static_cast<StagedSave*>(g_object_get_data(G_OBJECT(download), kStagedSaveKey));
  if (staged == nullptr) return;
  const Status saved = staged->failed ? Status{} : app::save_private_copy(staged->staged(), staged->destination);
  if (!saved) {
    std::cerr << "The file could not be saved: " << saved.error() << std::endl;
    show_save_failure(dialog_parent(download, static_cast<GtkWindow*>(parent)), saved.error().c_str());
  }
  g_object_set_data(G_OBJECT(download), kStagedSaveKey, nullptr);  // removes the staged folder
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer parent) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), parent);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), parent);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), parent);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, GtkWindow* parent) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), parent);
}

}  // namespace awf::shell
