#pragma once
// The page's alert(), confirm() and prompt() as the program's own dialogs: titled with the
// window's title rather than WebKit's "JavaScript - <address>", with the same message, buttons
// and entry. A before-unload question is left to WebKit.
#include <webkit2/webkit2.h>

namespace awf::shell {

void answer_script_dialogs(WebKitWebView* view);

}  // namespace awf::shell
