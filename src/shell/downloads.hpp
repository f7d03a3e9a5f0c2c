#pragma once
// Files the page offers as downloads (backup exports) are saved where the user chooses, through
// the standard save dialog; nothing is written without that choice.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace awf::shell {

// Asks for a destination for every download of `context`, with `parent` as the dialogs' parent.
// `parent` must outlive the context's downloads (the program ends with the window).
void handle_downloads(WebKitWebContext* context, GtkWindow* parent);

}  // namespace awf::shell
