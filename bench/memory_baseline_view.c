/* The bare view the measurements compare the program with: the least a GTK + WebKitGTK program
 * needs to show the application's page in one window, built like the program's main window. Its
 * web context has the same settings (a website data folder, the document-viewer cache model, the
 * page's custom scheme registered as secure and CORS-enabled), and its window the same size and
 * black background. It serves the page folder from that scheme (the page's policy needs a secure
 * origin for its module script) and does nothing else.
 * Options:
 *   --hidden               the page loads in a window that is never shown;
 *   --data <folder>        the website data folder (default: none kept, an ephemeral one);
 *   --bridge <script file> injects the script at document start, as the program injects its
 *                          bridge, and answers its messages from
 *   --answers <file>       lines of "<command>\t<JSON answer>": each message {cmd, args} is
 *                          answered at once with the line of its command, or null when there is
 *                          none (a stub of the program's bridge);
 *   [page folder]          the folder served (default: the built page).
 * With TUMBLORA_BENCH_LOADED set it prints "loaded" on standard output once the page has loaded. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* page_folder = TUMBLORA_PAGE_DIST;
static GHashTable* answers = NULL; /* command name to answer JSON text */

static const char* content_type(const char* path) {
  static const char* kinds[][2] = {{".html", "text/html"}, {".js", "text/javascript"},
                                   {".css", "text/css"},   {".woff2", "font/woff2"},
                                   {".woff", "font/woff"}, {".png", "image/png"},
                                   {".svg", "image/svg+xml"}};
  for (size_t i = 0; i < G_N_ELEMENTS(kinds); ++i) {
    if (g_str_has_suffix(path, kinds[i][0])) return kinds[i][1];
  }
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  char* file = g_build_filename(page_folder, path, NULL);
  gchar* contents = NULL;
  gsize length = 0;
  if (strstr(path, "..") || !g_file_get_contents(file, &contents, &length, NULL)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
    g_object_unref(stream);
  }
  g_free(file);
}

static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  JSCValue* command = jsc_value_object_get_property(message, "cmd");
  char* name = jsc_value_to_string(command);
  const char* text = answers ? g_hash_table_lookup(answers, name) : NULL;
  JSCValue* answer = jsc_value_new_from_json(jsc_value_get_context(message), text ? text : "null");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(name);
  g_object_unref(command);
  return TRUE;
}

static GHashTable* read_answers(const char* path) {
  gchar* contents = NULL;
  if (!g_file_get_contents(path, &contents, NULL, NULL)) {
    fprintf(stderr, "memory_baseline_view: cannot read %s\n", path);
    exit(1);
  }
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  gchar** lines = g_strsplit(contents, "\n", -1);
  for (gchar** line = lines; *line; ++line) {
    const char* tab = strchr(*line, '\t');
    if (!tab) continue;
    g_hash_table_insert(table, g_strndup(*line, (gsize)(tab - *line)), g_strdup(tab + 1));
  }
  g_strfreev(lines);
  g_free(contents);
  return table;
}

static WebKitUserContentManager* content_manager_with_bridge(const char* script_path) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  gchar* script_text = NULL;
  if (!g_file_get_contents(script_path, &script_text, NULL, NULL)) {
    fprintf(stderr, "memory_baseline_view: cannot read %s\n", script_path);
    exit(1);
  }
  WebKitUserScript* script =
      webkit_user_script_new(script_text, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_free(script_text);
  g_signal_connect(manager, "script-message-with-reply-received::tumblora",
                   G_CALLBACK(on_script_message), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tumblora",
                                                                         NULL);
  return manager;
}

static WebKitWebContext* web_context(const char* data_folder) {
  WebKitWebsiteDataManager* manager = NULL;
  if (data_folder) {
    gchar* data = g_build_filename(data_folder, "data", NULL);
    gchar* cache = g_build_filename(data_folder, "cache", NULL);
    manager = webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory",
                                              cache, NULL);
    g_free(data);
    g_free(cache);
  } else {
    manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "tumblora", serve, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "tumblora");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "tumblora");
  return context;
}

static void on_load_finished_report(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("loaded\n");
  fflush(stdout);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gboolean hidden = FALSE;
  const char* data_folder = NULL;
  const char* bridge = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--hidden") == 0) {
      hidden = TRUE;
    } else if (strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
      data_folder = argv[++i];
    } else if (strcmp(argv[i], "--bridge") == 0 && i + 1 < argc) {
      bridge = argv[++i];
    } else if (strcmp(argv[i], "--answers") == 0 && i + 1 < argc) {
      answers = read_answers(argv[++i]);
    } else {
      page_folder = argv[i];
    }
  }
  WebKitWebContext* context = web_context(data_folder);
  WebKitUserContentManager* manager =
      bridge ? content_manager_with_bridge(bridge) : webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, NULL));
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  const GdkRGBA black = {0, 0, 0, 1};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &black);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tumblora");
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 900);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  if (g_getenv("TUMBLORA_BENCH_LOADED")) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_finished_report), NULL);
  }
  gtk_widget_show(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tumblora://localhost/index.html");
  if (!hidden) gtk_widget_show(window);
  gtk_main();
  return 0;
}
