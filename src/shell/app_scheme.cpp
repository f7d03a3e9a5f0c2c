/*
 * Answers every app-scheme request through one registered handler that chooses by path: a held
 * reply is handed out once, a posted request gets the answer callback's envelope, and any other
 * path is looked up among the embedded files and decoded. Each successful response has status 200
 * and carries the shared content security policy. The Served record with the policy pointer, held
 * replies and answer callback is owned by WebKit from registration on and freed through
 * free_served.
 */
#include "shell/app_scheme.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/asset_table.hpp"
#include "shell/config.hpp"
#include "shell/gobject_ptr.hpp"

namespace awf::shell {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* uri) {
  g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not part of the page: %s", uri);
  webkit_uri_scheme_request_finish_error(request, error);
}

struct Served {
  // Points at the caller's policy string, which must outlive the context.
  const std::string* policy;
  std::shared_ptr<HeldReplies> replies;
  PostedAnswer answer_posted;
};

void free_string(gpointer text) { std::unique_ptr<std::string> owned(static_cast<std::string*>(text)); }

// Hands `text` to GLib without copying it.
GBytes* bytes_of(std::string text) {
  auto owned = std::make_unique<std::string>(std::move(text));
  std::string* held = owned.release();
  // GLib now owns the string; free_string deletes it when the last reference to the bytes is
  // dropped.
  return g_bytes_new_with_free_func(held->data(), held->size(), free_string, held);
}

void free_served(gpointer served) { std::unique_ptr<Served> owned(static_cast<Served*>(served)); }

void finish_with(WebKitURISchemeRequest* request, GBytes* bytes, const char* mime_type, const std::string& policy) {
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  auto response = adopt(webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes))));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mime_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_app_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* served = static_cast<const Served*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);

  // With leading slashes gone, "/index.html" is matched as "index.html". A held reply is removed
  // as it is taken, so asking twice for the same path finds nothing the second time.
  if (HeldReplies::is_reply_path(path)) {
    g_autoptr(GBytes) reply = served->replies->take(path);
    if (reply == nullptr) return finish_not_found(request, uri);
    return finish_with(request, reply, "application/octet-stream", *served->policy);
  }
  if (path == kPostedRequestPath) {
    // The answer string becomes the response body without being copied again.
    g_autoptr(GBytes) reply = bytes_of(served->answer_posted(request));
    return finish_with(request, reply, "application/json", *served->policy);
  }
  const EmbeddedAsset* asset = find_asset(path);
  if (asset == nullptr) {
    finish_not_found(request, uri);
    return;
  }
  // A corrupt or truncated stored stream fails the request with an invalid-data error rather than
  // serving partial bytes.
  std::optional<std::string> body = decode_asset(*asset);
  if (!body) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "The stored copy of %s is damaged", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }

  g_autoptr(GBytes) bytes = g_bytes_new(body->data(), body->size());
  finish_with(request, bytes, asset->mime_type, *served->policy);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const std::string& policy, std::shared_ptr<HeldReplies> replies,
                         PostedAnswer answer_posted) {
  auto served = std::make_unique<Served>(Served{&policy, std::move(replies), std::move(answer_posted)});
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve_app_request, served.release(), free_served);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace awf::shell
