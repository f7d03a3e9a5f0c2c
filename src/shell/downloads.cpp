#include "shell/downloads.hpp"

#include <memory>
#include <string>

#include "shell/gobject_ptr.hpp"

namespace awf::shell {
namespace {

struct PendingDownload {
  GObjectPtr<WebKitDownload> download;
};

void free_pending(gpointer data, GClosure*) {
  std::unique_ptr<PendingDownload> owned(static_cast<PendingDownload*>(data));
}

GtkWindow* dialog_parent(WebKitDownload* download, GtkWindow* fallback) {
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top)) return GTK_WINDOW(top);
  }
  return fallback;
}

void on_save_response(GtkDialog* dialog, gint response, gpointer data) {
  WebKitDownload* download = static_cast<PendingDownload*>(data)->download.get();
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* destination = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog));
    // The dialog has already asked before replacing an existing file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, destination);
  } else {
    webkit_download_cancel(download);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer parent) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "Save File", dialog_parent(download, static_cast<GtkWindow*>(parent)), GTK_FILE_CHOOSER_ACTION_SAVE,
      "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gtk_file_chooser_set_current_folder(chooser, folder != nullptr ? folder : g_get_home_dir());
  if (suggested_name != nullptr && *suggested_name != '\0') gtk_file_chooser_set_current_name(chooser, suggested_name);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  auto pending = std::make_unique<PendingDownload>(PendingDownload{retain(download)});
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_save_response), pending.release(), free_pending,
                        GConnectFlags{});
  gtk_widget_show(dialog);
  return TRUE;  // the destination follows from the dialog's answer
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer parent) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  GtkWidget* dialog = gtk_message_dialog_new(dialog_parent(download, static_cast<GtkWindow*>(parent)),
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "The file could not be saved.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", error->message);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer parent) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), parent);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), parent);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, GtkWindow* parent) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), parent);
}

}  // namespace awf::shell
