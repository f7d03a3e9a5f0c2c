/* Preloaded into the program by foreign_page_test.py, never shipped. Once the embedded page has
 * loaded, it puts a foreign document in the window and reports on standard error what became
 * of it ("shim: ..." lines). FOREIGN_PAGE_MODE=navigate asks the view to navigate to a data:
 * page, as any page could; FOREIGN_PAGE_MODE=bypass first blocks the window's navigation
 * policy and shows the same page as a document of another origin, so the bridge's own check is
 * what stands between it and the commands. The page posts a setup_church request and puts the
 * answer in its title. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kForeignPage[] =
    "<title>foreign</title><h1>Foreign page</h1><script>"
    "try {"
    "  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.invoke;"
    "  if (!h) { document.title = 'no handler'; } else {"
    "    document.title = 'posting';"
    "    h.postMessage(JSON.stringify({command: 'setup_church', args: {name: 'Intruder', admin_pin: '123456'}}))"
    "     .then((reply) => { document.title = 'reply ' + reply; }, (error) => { document.title = 'error ' + error; });"
    "  }"
    "} catch (e) { document.title = 'threw ' + e; }"
    "</script>";

typedef void (*LoadUri)(WebKitWebView*, const gchar*);

static LoadUri real_load_uri(void) {
  static LoadUri real = NULL;
  if (real == NULL) *(void**)(&real) = dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  return real;
}

static void report(const char* what, const char* detail) {
  fprintf(stderr, "shim: %s %s\n", what, detail != NULL ? detail : "");
  fflush(stderr);
}

static gboolean intrude(gpointer data) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(data);
  const char* mode = g_getenv("FOREIGN_PAGE_MODE");
  if (mode != NULL && strcmp(mode, "bypass") == 0) {
    guint id = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    guint blocked = g_signal_handlers_block_matched(view, (GSignalMatchType)(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                                    id, 0, NULL, NULL, NULL);
    fprintf(stderr, "shim: blocked %u policy handlers\n", blocked);
  }
  report("loading", "foreign page");
  if (mode != NULL && strcmp(mode, "bypass") == 0) {
    /* A document of another origin, shown as it is. */
    webkit_web_view_load_html(view, kForeignPage, "https://foreign.example/");
  } else {
    gchar* escaped = g_uri_escape_string(kForeignPage, NULL, FALSE);
    gchar* uri = g_strconcat("data:text/html;charset=utf-8,", escaped, NULL);
    real_load_uri()(view, uri);
    g_free(uri);
    g_free(escaped);
  }
  return G_SOURCE_REMOVE;
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_COMMITTED) report("committed", uri != NULL && strncmp(uri, "data:", 5) == 0 ? "data:" : uri);
  static gboolean done = FALSE;
  if (event == WEBKIT_LOAD_FINISHED && !done && uri != NULL && strncmp(uri, "app://", 6) == 0) {
    done = TRUE;
    g_idle_add(intrude, view);
  }
}

static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  (void)view, (void)event, (void)data;
  report("load-failed", uri != NULL && strncmp(uri, "data:", 5) == 0 ? error->message : uri);
  return FALSE;
}

static void on_title(WebKitWebView* view, GParamSpec* pspec, gpointer data) {
  (void)pspec, (void)data;
  report("title", webkit_web_view_get_title(view));
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  static gboolean watching = FALSE;
  if (!watching) {
    watching = TRUE;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), NULL);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
  }
  real_load_uri()(view, uri);
}
