#include "shell/page_bridge.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatch.hpp"
#include "bridge/reply.hpp"
#include "bridge/reply_sink.hpp"
#include "shell/config.hpp"

namespace awf::shell {
namespace {

constexpr const char* kHandlerName = "invoke";
constexpr const char* kPageOnly[] = {"app://localhost/*", nullptr};

// Above this size a reply is fetched by the page (see held_replies.hpp) rather than sent as a
// string: a JavaScript string made here costs two bytes a character for any non-ASCII text and
// is copied again on its way through the message channel.
constexpr std::size_t kFetchedReplyBytes = 64 * 1024;

// Injected before any page script runs. Rejections carry the error text itself (a string),
// never an Error object, so the page can show it unchanged. Both directions carry JSON text
// rather than structured values: the message channel does not keep an object's key order, and
// the page must see result keys in the order they were written. A large reply arrives as the
// path to fetch it from instead ("/…" rather than "{…}"): a ".txt" path holds a string result's
// own text, taken as it is (a leading byte order mark included), a ".json" path the envelope.
constexpr const char* kInvokeScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.invoke;
  if (!handler) return;
  const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  const text = (error) => String(error !== null && typeof error === "object" && "message" in error ? error.message : error);
  const fetched = async (path) => {
    const response = await fetch(path);
    if (!response.ok) throw "The reply could not be read.";
    return decoder.decode(await response.arrayBuffer());
  };
  const invoke = (command, args = {}) => {
    let sent;
    try {
      sent = handler.postMessage(JSON.stringify({ command: String(command), args: args === undefined ? {} : args }));
    } catch (error) {
      return Promise.reject(text(error));
    }
    return sent.then(
      async (reply) => {
        if (reply.startsWith("/") && reply.endsWith(".txt")) return await fetched(reply);
        const envelope = JSON.parse(reply.startsWith("/") ? await fetched(reply) : reply);
        if ("error" in envelope) throw envelope.error;
        return envelope.ok;
      },
      (error) => { throw text(error); })
      .catch((error) => { throw typeof error === "string" ? error : text(error); });
  };
  Object.defineProperty(window, "__AMBERWICKFOLD__", {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

// The message channel does not say which document posted a message; the view's document does,
// and navigation keeps that document to the embedded page.
bool shows_embedded_page(WebKitWebView* view) {
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return uri != nullptr && std::string_view(uri).starts_with(kAppOrigin);
}

std::string rejection_envelope(std::string text) {
  return bridge::reply_envelope_text(bridge::Reply::rejection(std::move(text)));
}

}  // namespace

PageBridge::PageBridge(WebKitUserContentManager* manager, std::shared_ptr<HeldReplies> replies)
    : manager_(retain(manager)), replies_(std::move(replies)) {
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(kInvokeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPageOnly, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  handler_id_ = g_signal_connect(manager, "script-message-with-reply-received::invoke",
                                 G_CALLBACK(&PageBridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
}

PageBridge::~PageBridge() {
  webkit_user_content_manager_unregister_script_message_handler(manager_.get(), kHandlerName);
  if (handler_id_ != 0) g_signal_handler_disconnect(manager_.get(), handler_id_);
}

PageBridge::Answered PageBridge::answer(std::string_view message_json, const std::function<void()>& release) {
  if (state_ == nullptr) return {rejection_envelope("The program is still starting; try again."), false};
  // A string result (a backup) is kept as its own text, never escaped into an envelope.
  bridge::StringOrEnvelope reply;
  answer_request_into(*state_, message_json, release, reply);
  const bool is_string = reply.is_string();
  return {reply.take(), is_string};
}

std::string PageBridge::reply_text(Answered answered) {
  if (!answered.is_string) {
    if (answered.text.size() < kFetchedReplyBytes) return std::move(answered.text);
    return replies_->hold(std::move(answered.text), false);
  }
  if (answered.text.size() < kFetchedReplyBytes) {
    std::string envelope = bridge::ok_string_envelope(answered.text);
    if (envelope.size() < kFetchedReplyBytes) return envelope;
  }
  return replies_->hold(std::move(answered.text), true);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
  // Nothing may unwind into WebKit's C frames.
  Answered answered;
  std::string& envelope = answered.text;
  try {
    auto* bridge = static_cast<PageBridge*>(self);
    if (!shows_embedded_page(bridge->view_)) {
      envelope = rejection_envelope("Requests are answered only for the program's own page.");
    } else if (!jsc_value_is_string(message)) {
      envelope = rejection_envelope("The page sent a request that is not JSON text.");
    } else {
      g_autofree char* message_json = jsc_value_to_string(message);
      // Freed once the request has been read from it, so a backup's text is not held twice
      // while its command runs.
      answered = bridge->answer(message_json != nullptr ? message_json : "",
                                [&message_json] { g_clear_pointer(&message_json, g_free); });
    }
  } catch (const std::exception& e) {
    answered.is_string = false;
    envelope = R"({"error":"The request could not be answered."})";
    try {
      envelope = rejection_envelope(std::string("The request could not be answered: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
    answered.is_string = false;
    envelope = R"({"error":"The request could not be answered."})";
  }
  std::string sent;
  try {
    sent = static_cast<PageBridge*>(self)->reply_text(std::move(answered));
  } catch (...) {
    sent = R"({"error":"The request could not be answered."})";
  }
  g_autoptr(JSCValue) value = jsc_value_new_string(jsc_value_get_context(message), sent.c_str());
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace awf::shell
