#pragma once
// The page's only way to the back end: window.__AMBERWICKFOLD__.invoke(command, args) posts to
// the script message handler "invoke" (or, with a chosen file, to the app scheme); each request
// is answered synchronously on the main thread through answer_request, and the injected script
// turns the envelope into the Promise's value or its rejection text. download(command, args,
// name) posts to "download" and offers the text result in the window's save dialog.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/held_replies.hpp"

namespace awf::shell {

class PageBridge {
 public:
  // Adds the invoke script and the handler to `manager`; large replies are held in `replies`,
  // which the app scheme serves.
  PageBridge(WebKitUserContentManager* manager, std::shared_ptr<HeldReplies> replies);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Only requests posted while `view` shows the embedded page are answered; others are refused
  // without running anything. `view` must outlive the bridge's use.
  void answer_only_for(WebKitWebView* view);

  // Requests are served from here on; before it they are refused (the page is loaded only after
  // the setup hook, so none should arrive).
  void serve(AppState& state) { state_ = &state; }

  // One request message (the JSON of {command, args}) to one reply envelope text; `release`
  // is called once the request has been read out of the message (see answer_request_text).
  std::string answer(std::string_view message_json, const std::function<void()>& release = {});

  // A request the page posted to the app scheme with a chosen file as its body (see
  // bridge/posted_request.hpp), to its reply envelope text. Never throws.
  std::string answer_posted(WebKitURISchemeRequest* request);

 private:
  // What the page is sent for `envelope`, the reply to `request` (its text, or empty when it is
  // not to be compared): the envelope itself, or the path it fetches it from.
  std::string reply_text(std::string envelope, std::string_view request);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  // A download request: the name to suggest, a line feed, then the request; its text result is
  // offered in the save dialog, and the page is answered {"ok":null} once the dialog is up.
  std::string save_result(JSCValue* message);
  static gboolean on_save_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);

  GObjectPtr<WebKitUserContentManager> manager_;
  std::shared_ptr<HeldReplies> replies_;
  gulong handler_id_ = 0;
  gulong save_handler_id_ = 0;
  AppState* state_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace awf::shell
