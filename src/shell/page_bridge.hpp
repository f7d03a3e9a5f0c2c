#pragma once
// The page's only way to the back end: window.__AMBERWICKFOLD__.invoke(command, args) posts to
// the script message handler "invoke"; each request is answered synchronously on the main
// thread through answer_request, and the injected script turns the envelope into the
// Promise's value or its rejection text.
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
  void answer_only_for(WebKitWebView* view) { view_ = view; }

  // Requests are served from here on; before it they are refused (the page is loaded only after
  // the setup hook, so none should arrive).
  void serve(AppState& state) { state_ = &state; }

  // One request message (the JSON of {command, args}) to its reply: an envelope text, or a
  // string result's own text; `release` is called once the request has been read out of the
  // message (see answer_request_into).
  struct Answered {
    std::string text;
    bool is_string = false;
  };
  Answered answer(std::string_view message_json, const std::function<void()>& release = {});

 private:
  // What the page is sent for `answered`: the envelope itself, or the path it fetches a large
  // reply from.
  std::string reply_text(Answered answered);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);

  GObjectPtr<WebKitUserContentManager> manager_;
  std::shared_ptr<HeldReplies> replies_;
  gulong handler_id_ = 0;
  AppState* state_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace awf::shell
