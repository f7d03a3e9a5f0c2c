#pragma once
// A text the window saves itself (a backup a command returned), through the save dialog: the
// page never holds it and the web view never downloads it.
#include <gtk/gtk.h>

#include <string>

namespace awf::shell {

// Asks where to save `text`, suggesting `name`, and writes it there owner-only; a failure is
// shown with its reason. The dialog opens once the window has handed on the input it held
// while the command ran (a second press of the export's key reaches the page, which drops it,
// instead of answering the dialog); `text` is held until the dialog is answered.
void offer_to_save(GtkWindow* parent, std::string name, std::string text);

}  // namespace awf::shell
