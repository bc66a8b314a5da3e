/*
 * Builds the parts of a page window and handles a page whose process ends. The content manager
 * carries the bridge script and the message handler, and goes into the view when that is created;
 * the top-level window is made separately from the same configuration. When a page stops, it is
 * reloaded up to a limit, after which a text takes the view's place.
 */
#include "platform/gtk_page_window.hpp"

#include <cstdio>

#include "platform/page_bridge.hpp"

namespace tumblora::platform {

namespace {

// A page whose process keeps ending is loaded again at most this often in this time.
constexpr size_t kPageReloadLimit = 3;
// A reload exactly this old no longer counts towards the limit.
constexpr std::chrono::seconds kPageReloadWindow{60};
constexpr const char* kPageFailureText =
    "This window stopped working. Quit Tumblora and start it again to use it.";

// Puts a text in place of the window's view. The view stays alive (other code may still address
// it) until the window is destroyed.
void show_failure(PageWindow& w, const char* text) {
  // The stored text doubles as the mark that the view was already replaced, so a second call can't
  // remove it from the window again.
  if (!w.failure_text.empty()) return;
  w.failure_text = text;
  // Removing the view makes the container drop its reference, which could be the last, so one is
  // taken first to keep the pointer in the window's record valid.
  g_object_ref(w.view);
  gtk_container_remove(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_container_add(GTK_CONTAINER(w.window), label);
  // A widget added later starts hidden, even in a window already on screen.
  gtk_widget_show(label);
}

}  // namespace

// The caller owns the returned reference. The script runs at document start, before the page's own
// scripts, so they find the bridge in place; it goes into the top frame only, so embedded frames
// don't get it.
WebKitUserContentManager* make_page_content_manager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string script_text(bridge_script());
  WebKitUserScript* script =
      webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // The reply variant lets a message be answered asynchronously, which the responders for page
  // calls rely on.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, std::string(kMessageHandler).c_str(), nullptr);
  return manager;
}

WebKitWebView* make_page_view(WebKitWebContext* context, WebKitUserContentManager* content_manager,
                              const WindowConfig& config, bool automation) {
  // WebKit accepts these three properties only during construction, so they can't be set
  // afterwards.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_manager,
      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Under WebDriver the page's console goes to standard output, into the driver's log.
  if (automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  if (config.background_color) {
    const auto& c = *config.background_color;
    // GDK wants channels from 0 to 1, so 51 becomes 0.2; the floating divisor avoids integer
    // division.
    const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  // A web view is a drop target by default, and unsetting that stops it from taking drags.
  if (!config.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(view));
  return view;
}

GtkWindow* make_page_toplevel(const WindowConfig& config) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  GdkGeometry geometry{};
  int hints = 0;
  // Setting one side is enough to turn the hint on, so the other needs a neutral value: 0 here,
  // and G_MAXSHORT for the maximum. A maximum width of 800 alone gives 800 by 32767.
  if (config.min_width || config.min_height) {
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  // The pager follows the taskbar setting, as the configuration has no separate value for it.
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  gtk_window_set_focus_on_map(window, config.focus);
  return window;
}

void reload_or_give_up(PageWindow& w) {
  const auto now = std::chrono::steady_clock::now();
  // Oldest first, so the loop can stop at the first recent entry. With reloads at 0, 10 and 20 s,
  // a stop at 50 s finds three and gives up, while one at 61 s drops the first and reloads.
  while (!w.page_reloads.empty() && now - w.page_reloads.front() >= kPageReloadWindow) {
    w.page_reloads.pop_front();
  }
  if (w.page_reloads.size() < kPageReloadLimit) {
    w.page_reloads.push_back(now);
    webkit_web_view_reload(w.view);
    return;
  }
  // The count is one above the limit because the current stop adds to those that led to a reload:
  // 3 + 1 = 4.
  std::fprintf(stderr,
               "[window] the page of window %s stopped %zu times within %lld s; it is not loaded "
               "again\n",
               w.label.c_str(), kPageReloadLimit + 1,
               static_cast<long long>(kPageReloadWindow.count()));
  show_failure(w, kPageFailureText);
}

}  // namespace tumblora::platform
