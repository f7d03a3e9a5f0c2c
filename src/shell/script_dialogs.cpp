#include "shell/script_dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace awf::shell {
namespace {

struct ScriptDialogClose {
  // Closing hands the answer set so far to the page, which waits until then; a dialog that goes
  // away unanswered (its window destroyed) closes as cancelled.
  void operator()(WebKitScriptDialog* dialog) const {
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  }
};

// The page's question while its dialog is shown; the entry is null for an alert or a confirm.
struct PendingQuestion {
  std::unique_ptr<WebKitScriptDialog, ScriptDialogClose> question;
  GtkEntry* entry = nullptr;  // owned by the dialog
};

void free_pending(gpointer data, GClosure*) {
  std::unique_ptr<PendingQuestion> owned(static_cast<PendingQuestion*>(data));
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingQuestion*>(data);
  WebKitScriptDialog* question = pending->question.get();
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(question)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(question, accepted); break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Unset text answers the prompt with null, as Cancel does in a browser.
      if (accepted) webkit_script_dialog_prompt_set_text(question, gtk_entry_get_text(pending->entry));
      break;
    default: break;
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `pending`, which closes the question
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* question, gpointer) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(question);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM &&
      type != WEBKIT_SCRIPT_DIALOG_PROMPT) {
    return FALSE;
  }
  GtkWindow* parent = window_of(view);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                             webkit_script_dialog_get_message(question));
  if (!alert) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  const char* title = parent != nullptr ? gtk_window_get_title(parent) : nullptr;
  gtk_window_set_title(GTK_WINDOW(dialog), title != nullptr ? title : "");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);

  auto pending = std::make_unique<PendingQuestion>();
  pending->question.reset(webkit_script_dialog_ref(question));
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(question));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
    gtk_widget_grab_focus(entry);
    pending->entry = GTK_ENTRY(entry);
  } else {
    // Not the message: a message dialog's label takes the focus first and selects its text.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
  }
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending.release(), free_pending, GConnectFlags{});
  gtk_widget_show(dialog);
  return TRUE;  // answered when the dialog closes; the page waits until then
}

}  // namespace

void answer_script_dialogs(WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace awf::shell
