#include "shell/page_bridge.hpp"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatch.hpp"
#include "bridge/page_reply.hpp"
#include "bridge/posted_request.hpp"
#include "bridge/reply.hpp"
#include "shell/config.hpp"
#include "shell/saved_text.hpp"

namespace awf::shell {
namespace {

constexpr const char* kHandlerName = "invoke";
constexpr const char* kSaveHandlerName = "download";
constexpr const char* kPageOnly[] = {"app://localhost/*", nullptr};

// Above this size a reply is fetched by the page (see held_replies.hpp) rather than sent as a
// string: a JavaScript string made here costs two bytes a character for any non-ASCII text and
// is copied again on its way through the message channel.
constexpr std::size_t kFetchedReplyBytes = 64 * 1024;

// A request up to this size is remembered with its large reply, so that an equal reply to it
// can travel as "the same as before" (see held_replies.hpp); a longer one carries a file's text
// and is not asked twice.
constexpr std::size_t kComparedRequestBytes = 4096;

// Injected before any page script runs. Rejections carry the error text itself (a string),
// never an Error object, so the page can show it unchanged. Both directions carry JSON text
// rather than structured values: the message channel does not keep an object's key order, and
// the page must see result keys in the order they were written. A large reply arrives as the
// path to fetch it from instead ("/…" rather than "{…}"): a ".txt" path holds a string result's
// own text, taken as it is (a leading byte order mark included), a ".json" path the envelope,
// and "=M" after it says that the envelope is the same as reply M's (see held_replies.hpp).
// An argument given as a Blob (a chosen file) is sent as the body of a request to the app
// scheme (see bridge/posted_request.hpp) and reaches the command as the file's text, which thus
// never becomes a JavaScript string nor an escaped JSON text. download() saves a command's text
// result through the window's own save dialog (handler "download"): it never enters the page.
constexpr const char* kInvokeScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.invoke;
  const saver = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.download;
  if (!handler || !saver) return;
  const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
  const text = (error) => String(error !== null && typeof error === "object" && "message" in error ? error.message : error);
  const failed = (error) => { throw typeof error === "string" ? error : text(error); };
  const fetched = async (path, init) => {
    const response = await fetch(path, init);
    if (!response.ok) throw "The reply could not be read.";
    return decoder.decode(await response.arrayBuffer());
  };
  const held = (reply) => reply.startsWith("/") && reply.endsWith(".txt");
  // The latest envelopes fetched, by reply number. A reply "/…/N.json=M" is equal to reply M:
  // M's text, while it is known, is parsed again (so each caller has a value of its own) instead
  // of fetching N.
  const known = new Map();
  const envelopeText = async (reply) => {
    if (!reply.startsWith("/")) return reply;
    const [path, same] = reply.split("=");
    const number = path.slice(path.lastIndexOf("/") + 1, path.lastIndexOf("."));
    const text = (same !== undefined && known.get(same)) || (await fetched(path));
    known.delete(same);
    known.set(number, text);
    while (known.size > 4) known.delete(known.keys().next().value);
    return text;
  };
  const result = async (reply) => {
    const envelope = JSON.parse(await envelopeText(reply));
    if ("error" in envelope) throw envelope.error;
    return envelope.ok;
  };
  const send = (command, args) => {
    try {
      return handler.postMessage(JSON.stringify({ command: String(command), args }));
    } catch (error) {
      return Promise.reject(text(error));
    }
  };
  // The body goes as bytes in one buffer: WebKit hands the scheme a body that refers to a Blob
  // only by crashing.
  const post = async (command, args, key) => {
    const rest = Object.assign({}, args);
    delete rest[key];
    const head = new TextEncoder().encode(JSON.stringify(key) + "\n" + JSON.stringify({ command: String(command), args: rest }) + "\n");
    const file = new Uint8Array(await args[key].arrayBuffer());
    const body = new Uint8Array(head.length + file.length);
    body.set(head);
    body.set(file, head.length);
    return result(await fetched("/__request", { method: "POST", body }));
  };
  const invoke = (command, args = {}) => {
    const file = args !== null && typeof args === "object" ? Object.keys(args).find((key) => args[key] instanceof Blob) : undefined;
    const answered = file !== undefined
      ? post(command, args, file)
      : send(command, args).then(async (reply) => (held(reply) ? await fetched(reply) : await result(reply)), failed);
    return answered.catch(failed);
  };
  const download = (command, args = {}, name = "") => {
    let sent;
    try {
      sent = saver.postMessage(JSON.stringify(String(name)) + "\n" + JSON.stringify({ command: String(command), args }));
    } catch (error) {
      return Promise.reject(text(error));
    }
    return sent.then(result, failed).catch(failed);
  };
  Object.defineProperty(window, "__AMBERWICKFOLD__", {
    value: Object.freeze({ invoke, download }),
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

constexpr const char* kNotJson = "The page sent a request that is not JSON text.";
constexpr const char* kOwnPageOnly = "Requests are answered only for the program's own page.";
constexpr const char* kNotAnswered = R"({"error":"The request could not be answered."})";

// The envelope `make` writes. Nothing may unwind into WebKit's C frames: an exception becomes
// the rejection that names it, or the fixed one when even that cannot be written.
template <class Make>
std::string envelope_of(Make&& make) {
  try {
    return make();
  } catch (const std::exception& e) {
    try {
      return rejection_envelope(std::string("The request could not be answered: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return kNotAnswered;
}

// The whole body of a posted request; std::nullopt when it cannot be read.
std::optional<std::string> read_body(GInputStream* stream) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string body;
  for (;;) {
    const std::size_t at = body.size();
    body.resize(at + kChunk);
    gsize read = 0;
    if (!g_input_stream_read_all(stream, body.data() + at, kChunk, &read, nullptr, nullptr)) return std::nullopt;
    body.resize(at + read);
    if (read < kChunk) return body;
  }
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
  save_handler_id_ = g_signal_connect(manager, "script-message-with-reply-received::download",
                                      G_CALLBACK(&PageBridge::on_save_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kSaveHandlerName, nullptr);
}

PageBridge::~PageBridge() {
  webkit_user_content_manager_unregister_script_message_handler(manager_.get(), kHandlerName);
  webkit_user_content_manager_unregister_script_message_handler(manager_.get(), kSaveHandlerName);
  if (handler_id_ != 0) g_signal_handler_disconnect(manager_.get(), handler_id_);
  if (save_handler_id_ != 0) g_signal_handler_disconnect(manager_.get(), save_handler_id_);
}

std::string PageBridge::answer(std::string_view message_json, const std::function<void()>& release) {
  if (state_ == nullptr) return rejection_envelope("The program is still starting; try again.");
  return answer_request_text(*state_, message_json, release);
}

void PageBridge::answer_only_for(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(&PageBridge::on_load_changed), this);
}

void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageBridge*>(self)->replies_->drop_all();
}

std::string PageBridge::answer_posted(WebKitURISchemeRequest* request) {
  return envelope_of([&] {
    if (webkit_uri_scheme_request_get_web_view(request) != view_ || !shows_embedded_page(view_)) {
      return rejection_envelope(kOwnPageOnly);
    }
    if (state_ == nullptr) return rejection_envelope("The program is still starting; try again.");
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
    if (method == nullptr || std::string_view(method) != "POST" || stream == nullptr) {
      return rejection_envelope(kNotJson);
    }
    std::optional<std::string> body = read_body(stream);
    if (!body) return rejection_envelope("The chosen file could not be read.");
    std::optional<bridge::Request> posted = bridge::read_posted_request(*std::move(body));
    if (!posted) return rejection_envelope(kNotJson);
    return bridge::reply_envelope_text(answer_request(*state_, posted->command, posted->args));
  });
}

std::string PageBridge::save_result(JSCValue* message) {
  if (!shows_embedded_page(view_)) return rejection_envelope(kOwnPageOnly);
  if (!jsc_value_is_string(message)) return rejection_envelope(kNotJson);
  g_autofree char* message_text = jsc_value_to_string(message);
  const std::string_view whole = message_text != nullptr ? message_text : "";
  const std::size_t line = whole.find('\n');
  if (line == std::string_view::npos) return rejection_envelope(kNotJson);
  const nlohmann::json name = nlohmann::json::parse(whole.substr(0, line), nullptr, false);
  if (!name.is_string()) return rejection_envelope(kNotJson);
  std::string envelope = answer(whole.substr(line + 1), [&message_text] { g_clear_pointer(&message_text, g_free); });
  std::optional<std::string> text = bridge::ok_string_text(envelope);
  if (!text) return envelope.starts_with(R"({"error")") ? envelope : rejection_envelope("The reply is not a text.");
  std::string().swap(envelope);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  offer_to_save(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, name.get<std::string>(), *std::move(text));
  return R"({"ok":null})";
}

gboolean PageBridge::on_save_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                     gpointer self) {
  const std::string envelope = envelope_of([&] { return static_cast<PageBridge*>(self)->save_result(message); });
  g_autoptr(JSCValue) value = jsc_value_new_string(jsc_value_get_context(message), envelope.c_str());
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

std::string PageBridge::reply_text(std::string envelope, std::string_view request) {
  if (envelope.size() < kFetchedReplyBytes) return envelope;
  if (std::optional<std::string> text = bridge::ok_string_text(envelope)) {
    std::string().swap(envelope);
    return replies_->hold(*std::move(text), true);
  }
  return replies_->hold(std::move(envelope), false, request);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  std::string request;
  std::string envelope = envelope_of([&] {
    if (!shows_embedded_page(bridge->view_)) return rejection_envelope(kOwnPageOnly);
    if (!jsc_value_is_string(message)) return rejection_envelope(kNotJson);
    g_autofree char* message_json = jsc_value_to_string(message);
    if (message_json != nullptr && strnlen(message_json, kComparedRequestBytes + 1) <= kComparedRequestBytes) {
      request = message_json;
    }
    // Freed once the request has been read from it, so a backup's text is not held twice
    // while its command runs.
    return bridge->answer(message_json != nullptr ? message_json : "",
                          [&message_json] { g_clear_pointer(&message_json, g_free); });
  });
  std::string sent;
  try {
    sent = bridge->reply_text(std::move(envelope), request);
  } catch (...) {
    sent = kNotAnswered;
  }
  g_autoptr(JSCValue) value = jsc_value_new_string(jsc_value_get_context(message), sent.c_str());
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace awf::shell
