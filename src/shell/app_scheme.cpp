#include "shell/app_scheme.hpp"

#include <libsoup/soup.h>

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

void serve_app_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* policy = static_cast<const std::string*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);

  const EmbeddedAsset* asset = find_asset(path);
  if (asset == nullptr) {
    finish_not_found(request, uri);
    return;
  }
  std::optional<std::string> body = decode_asset(*asset);
  if (!body) {
    g_autoptr(GError) error = g_error_new(G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "The stored copy of %s is damaged", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }

  const auto length = static_cast<gint64>(body->size());
  g_autoptr(GBytes) bytes = g_bytes_new(body->data(), body->size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  auto response = adopt(webkit_uri_scheme_response_new(stream, length));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const std::string& policy) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve_app_request, const_cast<std::string*>(&policy),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace awf::shell
