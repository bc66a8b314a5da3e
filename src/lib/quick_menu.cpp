/*
 * Builds the quick-controls window on demand and closes it by hiding, so the same window serves
 * the next toy. Close requests and late focus losses both end in close_menu, which clears the
 * shared record under its lock before touching the desktop.
 */
#include "lib/quick_menu.hpp"

#include <chrono>

#include "foundation/records.hpp"
#include "lib/shell.hpp"
#include "support/timings.hpp"

namespace tumblora {

WindowConfig menu_window_config() {
  WindowConfig config;
  config.label = std::string(kMenuWindow);
  config.create = false;
  config.url = "index.html?menu";
  config.title = "Tumblora quick controls";
  config.width = 240;
  config.height = 320;
  config.resizable = true;
  config.visible = false;
  config.decorations = false;
  config.always_on_top = true;
  config.focus = false;
  config.skip_taskbar = true;
  config.shadow = false;
  return config;
}

bool ensure_menu_window(const AppHandle& app) {
  auto& desktop = app.desktop();
  if (desktop.has_window(kMenuWindow)) return true;
  if (!desktop.create_window(menu_window_config())) {
    // Another caller may have built it in between.
    return desktop.has_window(kMenuWindow);
  }
  // Only the caller that built the window installs the handler. It holds the app weakly, so the
  // handler does not keep the app alive.
  desktop.set_window_event_handler(kMenuWindow, [weak = app.weak()](platform::WindowEvent event) {
    const auto app = weak.lock();
    return !app || on_menu_window_event(*app, event);
  });
  return true;
}

bool on_menu_window_event(const AppHandle& app, platform::WindowEvent event) {
  switch (event) {
    case platform::WindowEvent::close_requested:
      close_menu(app);
      return true;
    case platform::WindowEvent::focus_lost: {
      const auto shell = require_record<Shell>(app);
      std::optional<std::chrono::steady_clock::time_point> shown_at;
      {
        std::lock_guard guard(shell->quick_menu_lock);
        shown_at = shell->quick_menu.shown_at;
      }
      // The lock is already released here, as close_menu takes it again. With a grace of 400 ms, a
      // loss after 150 ms is ignored and one at exactly 400 ms closes; with no recorded time it
      // closes at once.
      if (!shown_at || std::chrono::steady_clock::now() - *shown_at >= timings().menu_focus_grace) {
        close_menu(app);
      }
      return true;
    }
    case platform::WindowEvent::focus_gained:
      return true;
  }
  return true;
}

void close_menu(const AppHandle& app) {
  const auto shell = require_record<Shell>(app);
  bool had_toy = false;
  {
    std::lock_guard guard(shell->quick_menu_lock);
    had_toy = shell->quick_menu.toy_id.has_value();
    shell->quick_menu.toy_id.reset();
    shell->quick_menu.shown_at.reset();
  }
  auto& desktop = app.desktop();
  if (!desktop.has_window(kMenuWindow)) return;
  // An open toy counts even while the window is hidden, as before the page has reported its size,
  // so the page still hears that its menu closed.
  if (!desktop.is_window_visible(kMenuWindow) && !had_toy) return;
  desktop.hide_window(kMenuWindow);
  desktop.emit_to(kMenuWindow, "menu:closed", nullptr);
}

}  // namespace tumblora
