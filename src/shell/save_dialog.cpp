/*
 * Builds a GTK save chooser and delivers its outcome to a callback through the dialog's "response"
 * signal. The callback is owned by the signal connection on the heap, and free_answer deletes it
 * when the closure is freed. on_response turns an accepted choice into a SaveTarget, destroys the
 * dialog, and only then calls the callback. show_save_failure shows a modal error that destroys
 * itself on any response.
 */
#include "shell/save_dialog.hpp"

#include <memory>
#include <utility>

namespace awf::shell {
namespace {

using Answer = std::function<void(std::optional<SaveTarget>)>;

void free_answer(gpointer data, GClosure*) { std::unique_ptr<Answer> owned(static_cast<Answer*>(data)); }

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::optional<SaveTarget> target;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* uri = gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog));
    g_autofree char* local_path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    // An accepted choice that yields no URI leaves target empty, which reaches the callback the
    // same way as Cancel.
    if (uri != nullptr) {
      target.emplace(
          SaveTarget{uri, local_path != nullptr ? std::optional<std::filesystem::path>(local_path) : std::nullopt});
    }
  }
  // Taken out first: destroying the dialog frees the closure that holds it.
  Answer answer = std::move(*static_cast<Answer*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // An empty std::function is skipped, so it cannot throw bad_function_call.
  if (answer) answer(std::move(target));
}

}  // namespace

void ask_where_to_save(GtkWindow* parent, const std::string& suggested_name,
                       std::function<void(std::optional<SaveTarget>)> on_answer) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Save File", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Falls back to the home folder when no download directory is set.
  gtk_file_chooser_set_current_folder(chooser, folder != nullptr ? folder : g_get_home_dir());
  if (!suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto answer = std::make_unique<Answer>(std::move(on_answer));
  // The Answer lives exactly as long as this connection: free_answer deletes it when the closure
  // goes away with the dialog.
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), answer.release(), free_answer, GConnectFlags{});
  gtk_widget_show(dialog);
}

void show_save_failure(GtkWindow* parent, const char* reason) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "The file could not be saved.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace awf::shell
