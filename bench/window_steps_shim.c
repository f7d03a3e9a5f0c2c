/* Preloaded into the program by bench/window_steps.py, never shipped. It adds the bench's driver
 * script (the file named by AWF_BENCH_DRIVER) to the page and a message handler "awfbench" the
 * driver talks to, and it stands in for the user where the page needs the window:
 *   "mark"           replies with the window process's clock (CLOCK_MONOTONIC, ms), so a step
 *                    that ends in the window (a save dialog) is timed on one clock;
 *   "print TEXT"     writes "bench: TEXT" to standard error;
 *   "choose ID PATH" clicks the file input ID and answers its file chooser with PATH.
 * A save dialog is answered with Cancel as soon as it is filled in, after "bench: dialog MS" on
 * standard error and window.__awfBenchDialog(MS) in the page. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static WebKitWebView* the_view = NULL;
static gchar* chosen_path = NULL;

static double now_ms(void) { return (double)g_get_monotonic_time() / 1000.0; }

typedef void (*AnyFunction)(void);

/* dlsym gives an object pointer; copied, not cast, into a function pointer, as ISO C asks. */
static AnyFunction real(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == NULL) {
    fprintf(stderr, "bench shim: %s not found\n", name);
    abort();
  }
  AnyFunction function;
  memcpy(&function, &found, sizeof function);
  return function;
}

static void run_script(const char* script) {
  if (the_view != NULL) webkit_web_view_evaluate_javascript(the_view, script, -1, NULL, NULL, NULL, NULL, NULL);
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  (void)manager, (void)data;
  gchar* text = jsc_value_to_string(message);
  double answer = 0;
  if (strcmp(text, "mark") == 0) {
    answer = now_ms();
  } else if (strncmp(text, "print ", 6) == 0) {
    fprintf(stderr, "bench: %s\n", text + 6);
    fflush(stderr);
  } else if (strncmp(text, "choose ", 7) == 0) {
    const char* id = text + 7;
    char* space = strchr(id, ' ');
    if (space != NULL) {
      *space = '\0';
      g_free(chosen_path);
      chosen_path = g_strdup(space + 1);
      /* Scripts the window runs count as the user's gesture, which a file input asks for. */
      gchar* click = g_strdup_printf("document.getElementById('%s').click()", id);
      run_script(click);
      g_free(click);
    }
  }
  JSCValue* value = jsc_value_new_number(jsc_value_get_context(message), answer);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_free(text);
  return TRUE;
}

static gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data) {
  (void)view, (void)data;
  if (chosen_path == NULL) return FALSE;
  const gchar* files[] = {chosen_path, NULL};
  webkit_file_chooser_request_select_files(request, files);
  g_clear_pointer(&chosen_path, g_free);
  return TRUE;
}

static void add_driver(WebKitUserContentManager* manager) {
  const char* path = g_getenv("AWF_BENCH_DRIVER");
  gchar* source = NULL;
  if (path == NULL || !g_file_get_contents(path, &source, NULL, NULL)) {
    fprintf(stderr, "bench shim: cannot read AWF_BENCH_DRIVER\n");
    abort();
  }
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_free(source);
  g_signal_connect(manager, "script-message-with-reply-received::awfbench", G_CALLBACK(on_message), NULL);
}

typedef gboolean (*RegisterWithReply)(WebKitUserContentManager*, const char*, const char*);

gboolean webkit_user_content_manager_register_script_message_handler_with_reply(WebKitUserContentManager* manager,
                                                                                const char* name, const char* world) {
  RegisterWithReply register_real = (RegisterWithReply)real(__func__);
  static gboolean added = FALSE;
  if (!added) {
    added = TRUE;
    add_driver(manager);
    register_real(manager, "awfbench", NULL);
  }
  return register_real(manager, name, world);
}

typedef void (*LoadUri)(WebKitWebView*, const gchar*);

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  if (the_view == NULL) {
    the_view = view;
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), NULL);
  }
  ((LoadUri)real(__func__))(view, uri);
}

static gboolean cancel_dialog(gpointer dialog) {
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

typedef void (*SetCurrentName)(GtkFileChooser*, const gchar*);

/* The save dialog's last set-up step before it is shown. */
void gtk_file_chooser_set_current_name(GtkFileChooser* chooser, const gchar* name) {
  ((SetCurrentName)real(__func__))(chooser, name);
  const double at = now_ms();
  fprintf(stderr, "bench: dialog %.1f\n", at);
  fflush(stderr);
  if (GTK_IS_DIALOG(chooser)) g_idle_add(cancel_dialog, g_object_ref(chooser));
  gchar* script = g_strdup_printf("window.__awfBenchDialog && window.__awfBenchDialog(%.1f)", at);
  run_script(script);
  g_free(script);
}
