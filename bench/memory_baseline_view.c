/* The baseline of the memory measurement: the least a GTK + WebKitGTK program needs to show the
 * application's page in one view. It serves the built page folder from the same custom scheme
 * (the page's policy needs a secure origin for its module script) and does nothing else.
 * With "--hidden" the page loads in a window that is never shown.
 * With TUMBLORA_BENCH_FIRST_PAINT set it prints "first-paint" on standard output at the first frame
 * painted after the page has loaded (the start-up measurement's baseline); with
 * TUMBLORA_BENCH_LOADED set it prints "loaded" once the page has finished loading.
 * Usage: memory_baseline_view [--hidden] [page folder] */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char* page_folder = TUMBLORA_PAGE_DIST;

static const char* content_type(const char* path) {
  static const char* kinds[][2] = {{".html", "text/html"}, {".js", "text/javascript"},
                                   {".css", "text/css"},   {".woff2", "font/woff2"},
                                   {".woff", "font/woff"}, {".png", "image/png"}};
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

static gboolean page_loaded = FALSE;
static gboolean paint_reported = FALSE;

static void on_after_paint(GdkFrameClock* clock, gpointer data) {
  (void)clock;
  (void)data;
  if (!page_loaded || paint_reported) return;
  paint_reported = TRUE;
  printf("first-paint\n");
  fflush(stdout);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  page_loaded = TRUE;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

static void on_load_finished_report(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("loaded\n");
  fflush(stdout);
}

static void watch_first_paint(GtkWidget* window, GtkWidget* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (clock) g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), NULL);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gboolean hidden = FALSE;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--hidden") == 0) {
      hidden = TRUE;
    } else {
      page_folder = argv[i];
    }
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "tumblora", serve, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "tumblora");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 900);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  if (g_getenv("TUMBLORA_BENCH_LOADED")) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_finished_report), NULL);
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "tumblora://localhost/index.html");
  if (hidden) {
    gtk_widget_show(view);
  } else {
    gtk_widget_show_all(window);
  }
  if (g_getenv("TUMBLORA_BENCH_FIRST_PAINT")) watch_first_paint(window, view);
  gtk_main();
  return 0;
}
