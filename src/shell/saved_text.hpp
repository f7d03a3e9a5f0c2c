#pragma once
// A text the window saves itself (a backup a command returned), through the save dialog: the
// page never holds it and the web view never downloads it.
#include <gtk/gtk.h>

#include <string>

namespace awf::shell {

// Asks where to save `text`, suggesting `name`, and writes it there owner-only; a failure is
// shown with its reason. Returns once the dialog is up; `text` is held until it is answered.
void offer_to_save(GtkWindow* parent, const std::string& name, std::string text);

}  // namespace awf::shell
