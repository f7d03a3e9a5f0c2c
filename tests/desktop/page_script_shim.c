/* Preloaded into the program by repeated_reply_test.py, never shipped. Once the embedded page has
 * loaded, it runs the body of an async function (the file named by PAGE_SCRIPT) in the page and
 * writes what it resolves to on standard error as "shim: result TEXT", or "shim: failed TEXT". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

typedef void (*LoadUri)(WebKitWebView*, const gchar*);

static LoadUri real_load_uri(void) {
  static LoadUri real = NULL;
  if (real == NULL) *(void**)(&real) = dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  return real;
}

static void on_result(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == NULL) {
    fprintf(stderr, "shim: failed %s\n", error->message);
    g_error_free(error);
  } else {
    gchar* text = jsc_value_to_string(value);
    fprintf(stderr, "shim: result %s\n", text);
    g_free(text);
    g_object_unref(value);
  }
  fflush(stderr);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  static gboolean done = FALSE;
  const char* uri = webkit_web_view_get_uri(view);
  if (event != WEBKIT_LOAD_FINISHED || done || uri == NULL || strncmp(uri, "app://", 6) != 0) return;
  done = TRUE;
  gchar* body = NULL;
  if (!g_file_get_contents(g_getenv("PAGE_SCRIPT"), &body, NULL, NULL)) {
    fprintf(stderr, "shim: failed cannot read PAGE_SCRIPT\n");
    return;
  }
  webkit_web_view_call_async_javascript_function(view, body, -1, NULL, NULL, NULL, NULL, on_result, NULL);
  g_free(body);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static gboolean watching = FALSE;
  if (!watching) {
    watching = TRUE;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  }
  real_load_uri()(view, uri);
}
