// cold-start-anchor ASSETS_DIR REPLIES_FILE: the least a window can do to show the program's
// page with its data, the baseline of the cold-start figure. A GTK window with one WebKit view
// loads the page files found in ASSETS_DIR (the program's embedded page, as dump-assets writes
// it) from the same app: scheme under the same policy, injects the same invoke script and
// answers each request with the reply recorded for exactly its text. REPLIES_FILE holds line
// pairs: a request text, then its reply envelope. A request without a recorded reply is named
// on standard error and refused. Once every recorded request has been answered, it says so
// on standard error ("every recorded reply answered").
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Sent as the Content-Security-Policy header on every asset that serve answers, so the page may
// load scripts only from its own app: origin, while inline styles are still allowed.
static const char kPolicy[] = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'";

// The program's invoke script, unchanged.
static const char kInvokeScript[] =
    "(() => {\n"
    "  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.invoke;\n"
    "  if (!handler) return;\n"
    "  const text = (error) => String(error !== null && typeof error === \"object\" && \"message\" in error ? "
    "error.message : error);\n"
    "  const invoke = (command, args = {}) => {\n"
    "    let sent;\n"
    "    try {\n"
    "      sent = handler.postMessage(JSON.stringify({ command: String(command), args: args === undefined ? {} : "
    "args }));\n"
    "    } catch (error) {\n"
    "      return Promise.reject(text(error));\n"
    "    }\n"
    "    return sent.then(\n"
    "      (reply) => {\n"
    "        const envelope = JSON.parse(reply);\n"
    "        if (\"error\" in envelope) throw envelope.error;\n"
    "        return envelope.ok;\n"
    "      },\n"
    "      (error) => { throw text(error); });\n"
    "  };\n"
    "  Object.defineProperty(window, \"__AMBERWICKFOLD__\", {\n"
    "    value: Object.freeze({ invoke }),\n"
    "    enumerable: false,\n"
    "    configurable: false,\n"
    "    writable: false,\n"
    "  });\n"
    "})();\n";

// Filled once by load_assets before GTK starts and only read afterwards by serve. Keys are owned
// strings freed with g_free, and the GBytes values are unreferenced when removed.
static GHashTable* assets;    // path below the origin -> GBytes
// Keys and values are both copies made by load_replies and freed by the table.
static GHashTable* replies;   // request text -> reply envelope text
// Used as a set of owned request texts; its size is compared with the size of replies to detect
// the moment every recorded request has been seen.
static GHashTable* answered;  // the request texts answered so far

// The first call passes an empty relative path. Children are joined with "/" so that keys match
// the URL paths serve looks up, for example "js/main.js". Any directory or file that cannot be
// read ends the process with status 2.
static void load_assets(const char* root, const char* relative) {
  char* dir_path = g_build_filename(root, relative, NULL);
  GDir* dir = g_dir_open(dir_path, 0, NULL);
  if (dir == NULL) {
    fprintf(stderr, "cold-start-anchor: cannot read %s\n", dir_path);
    exit(2);
  }
  const char* name;
  while ((name = g_dir_read_name(dir)) != NULL) {
    // At the top level the key is the bare name, without a leading slash, because serve strips the
    // leading slashes from request paths.
    char* child = *relative ? g_strconcat(relative, "/", name, NULL) : g_strdup(name);
    char* full = g_build_filename(root, child, NULL);
    if (g_file_test(full, G_FILE_TEST_IS_DIR)) {
      load_assets(root, child);
      // A directory's relative path is only needed for the recursive call, so it is freed here; in
      // the file branch the table keeps it.
      g_free(child);
    } else {
      char* bytes = NULL;
      gsize length = 0;
      if (!g_file_get_contents(full, &bytes, &length, NULL)) {
        fprintf(stderr, "cold-start-anchor: cannot read %s\n", full);
        exit(2);
      }
      // The table takes ownership of both child and the file bytes. A second file with the same
      // key would replace the first.
      g_hash_table_insert(assets, child, g_bytes_new_take(bytes, length));
    }
    g_free(full);
  }
  g_dir_close(dir);
  g_free(dir_path);
}

// Reads pairs of lines. For "A\nB\nC\nD\n" the split is A, B, C, D, "", which gives pairs (A,B)
// and (C,D); the loop then stops because the "" has no partner. A lone last line is dropped, an
// empty request line ends reading early, and a repeated request keeps the later reply.
static void load_replies(const char* path) {
  char* text = NULL;
  if (!g_file_get_contents(path, &text, NULL, NULL)) {
    fprintf(stderr, "cold-start-anchor: cannot read %s\n", path);
    exit(2);
  }
  char** lines = g_strsplit(text, "\n", -1);
  for (char** line = lines; line[0] != NULL && line[1] != NULL; line += 2) {
    if (*line[0] == '\0') break;
    g_hash_table_insert(replies, g_strdup(line[0]), g_strdup(line[1]));
  }
  g_strfreev(lines);
  g_free(text);
}

// Only html, js and css get a specific type; any other suffix is served as
// application/octet-stream.
static const char* mime_type(const char* path) {
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  const char* path = webkit_uri_scheme_request_get_path(request);
  while (*path == '/') path++;
  GBytes* body = g_hash_table_lookup(assets, path);
  if (body == NULL) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not part of the page: %s", path);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // The length comes from the stored bytes, so the response declares exactly the asset's size.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  webkit_uri_scheme_response_set_content_type(response, mime_type(path));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These are the local references; once finish_with_response has been called, the request holds
  // what it needs.
  g_object_unref(response);
  g_object_unref(stream);
}

// The message is the text the invoke script built with JSON.stringify, and it is matched byte for
// byte, so a different key order or spacing counts as unrecorded. An unrecorded request gets an
// error envelope, which the invoke script turns into a rejected promise. Returning TRUE reports
// that the reply was given.
static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer unused) {
  (void)manager;
  (void)unused;
  char* text = jsc_value_to_string(message);
  const char* envelope = g_hash_table_lookup(replies, text);
  if (envelope == NULL) {
    fprintf(stderr, "cold-start-anchor: no recorded reply for %s\n", text);
    envelope = "{\"error\":\"no recorded reply\"}";
  }
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), envelope);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  // Only matched texts join the set. The notice prints only when this call raised the set to the
  // full count: with 3 replies, the third distinct match goes from 2 to 3 and prints, while a
  // later repeat stays at 3 and prints nothing. With no recorded replies it never prints.
  const guint before = g_hash_table_size(answered);
  if (g_hash_table_lookup(replies, text) != NULL) g_hash_table_add(answered, g_strdup(text));
  if (g_hash_table_size(answered) == g_hash_table_size(replies) && before < g_hash_table_size(answered)) {
    fprintf(stderr, "cold-start-anchor: every recorded reply answered\n");
  }
  g_free(text);
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: cold-start-anchor ASSETS_DIR REPLIES_FILE\n");
    return 2;
  }
  // The tables must exist before loading, and loading happens before gtk_init, so any bad input
  // stops the run before a window appears.
  assets = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)g_bytes_unref);
  replies = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  answered = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
  load_assets(argv[1], "");
  load_replies(argv[2]);

  g_set_prgname("org.amberwickfold.desktop");
  g_set_application_name("Amberwickfold Desktop");
  gtk_init(NULL, NULL);

  // An ephemeral context keeps no website data on disk between runs, so every launch starts
  // without a cache.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking app: secure and CORS-enabled lets the page treat it as a proper origin for the
  // policy's 'self'.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* page_only[] = {"app://localhost/*", NULL};
  WebKitUserScript* script = webkit_user_script_new(kInvokeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, page_only, NULL);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The signal detail "invoke" must match the handler name registered on the next line; the
  // with-reply form lets on_message settle the promise returned by postMessage.
  g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_message), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", NULL);

  // The view is built with g_object_new so that the context and content manager are set at
  // construction, before any load.
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Amberwickfold Desktop");
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
