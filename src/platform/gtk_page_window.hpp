// One window of the program: a GTK toplevel holding a web view that shows the embedded page, built
// from its configuration.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "platform/desktop.hpp"

namespace tumblora::platform {

class GtkHost;

// Lives in the host's map from creation until the window is destroyed; touched only on the main
// thread.
struct PageWindow {
  GtkHost* host = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  // Event name → listener ids of the page now shown; cleared when a new page is committed.
  std::map<std::string, std::set<uint64_t>, std::less<>> listeners;
  WindowEventHandler event_handler;
  // When the page's process ended and the page was loaded again, newest last.
  std::deque<std::chrono::steady_clock::time_point> page_reloads;
  // Set once the page was given up: the window then shows this text instead.
  std::string failure_text;
};

// The content manager of a new window: the bridge script at document start and the handler of the
// page's messages (the caller connects the message signal).
WebKitUserContentManager* make_page_content_manager();

// The web view of a new window; `automation` builds it for WebDriver (a construct-only property).
WebKitWebView* make_page_view(WebKitWebContext* context, WebKitUserContentManager* content_manager,
                              const WindowConfig& config, bool automation);

// The toplevel of a new window, sized and styled by `config`, not yet shown.
GtkWindow* make_page_toplevel(const WindowConfig& config);

// Called when the page's process ended: loads the page again, unless it ended too often lately;
// then the window shows its own text in place of the page.
void reload_or_give_up(PageWindow& w);

}  // namespace tumblora::platform
