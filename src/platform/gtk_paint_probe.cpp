/*
 * In automation builds, writes a line on standard output at the first frame painted after a page
 * matches a selector from the environment. An injected script watches the document and posts one
 * message, which arms a handler on the window's frame clock, after the window is realized if it is
 * not yet. Each signal handler disconnects itself when it runs, so a run writes the line at most
 * once. In other builds the entry point is an empty function.
 */
#include "platform/gtk_paint_probe.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/json.hpp"

namespace tumblora::platform {

#ifdef TUMBLORA_AUTOMATION_BUILD
namespace {

constexpr const char* kProbeHandler = "tumbloraPaintProbe";

// The page tells the probe once, at the first change after which it matches the selector (or at
// once when it matches from the start).
std::string probe_script(const std::string& selector) {
  // The selector goes in as JSON text, which is also a JavaScript string literal, so the quotes in
  // a[href="x"] arrive escaped and do not end the string.
  return "(() => {\n"
         "  const selector = " +
         dump_compact(Json(selector)) +
         ";\n"
         "  const report = () => window.webkit.messageHandlers." +
         kProbeHandler +
         ".postMessage('matched');\n"
         "  const matches = () => document.querySelector(selector) !== null;\n"
         "  if (matches()) { report(); return; }\n"
         "  const observer = new MutationObserver(() => {\n"
         "    if (!matches()) return;\n"
         "    observer.disconnect();\n"
         "    report();\n"
         "  });\n"
         "  observer.observe(document, {subtree: true, childList: true, attributes: true});\n"
         "})();";
}

void on_after_paint(GdkFrameClock* clock, gpointer) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(&on_after_paint), nullptr);
  std::fputs("live-snapshot-paint\n", stdout);
  // Standard output is buffered when it goes to a pipe; without the flush the line could arrive
  // long after the frame.
  std::fflush(stdout);
}

// The next frame the window paints is the first to show the matching page.
void await_next_paint(GtkWidget* window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (!clock) return;
  g_signal_connect(clock, "after-paint", G_CALLBACK(&on_after_paint), nullptr);
  // The match may leave nothing to redraw, so a frame is asked for; otherwise after-paint might
  // not come.
  gtk_widget_queue_draw(window);
}

void on_realized(GtkWidget* window, gpointer) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&on_realized), nullptr);
  await_next_paint(window);
}

void on_matched(WebKitUserContentManager* manager, gpointer, gpointer data) {
  g_signal_handlers_disconnect_by_func(manager, reinterpret_cast<gpointer>(&on_matched), data);
  auto* window = static_cast<GtkWidget*>(data);
  // A window that is not realized has no frame clock yet, so the wait then starts at its realize
  // signal.
  if (gtk_widget_get_realized(window)) {
    await_next_paint(window);
  } else {
    g_signal_connect(window, "realize", G_CALLBACK(&on_realized), nullptr);
  }
}

}  // namespace

void probe_first_matching_paint(WebKitUserContentManager* content_manager, GtkWidget* window) {
  static bool probed = false;
  const char* selector = std::getenv("TUMBLORA_BENCH_FIRST_PAINT");
  if (probed || !selector || !*selector) return;
  probed = true;
  const std::string text = probe_script(selector);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
  // Connected before the handler name is registered below, so that the page's single message finds
  // its receiver.
  const std::string signal = std::string("script-message-received::") + kProbeHandler;
  // Ends with the window, should the page match only after it is gone.
  g_signal_connect_object(content_manager, signal.c_str(), G_CALLBACK(&on_matched), window,
                          GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler(content_manager, kProbeHandler);
}
#else
void probe_first_matching_paint(WebKitUserContentManager*, GtkWidget*) {}
#endif

}  // namespace tumblora::platform
