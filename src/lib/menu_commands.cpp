/*
 * Answers the page's quick-controls commands from the open-toy record in the shell. The lock is
 * held only while that record is read or written and is released before the desktop, the engine or
 * close_menu is called, since close_menu takes the same lock itself.
 */
#include "lib/menu_commands.hpp"

#include <chrono>

#include "engine/engine.hpp"
#include "foundation/records.hpp"
#include "lib/main_window.hpp"
#include "lib/placement.hpp"
#include "lib/quick_menu.hpp"

namespace tumblora {

Json menu_current(const Shell& shell) {
  std::optional<std::string> toy_id;
  {
    std::lock_guard guard(shell.quick_menu_lock);
    toy_id = shell.quick_menu.toy_id;
  }
  return toy_id ? Json(*toy_id) : Json(nullptr);
}

void menu_close(const AppHandle& app) {
  close_menu(app);
}

void menu_customize(const AppHandle& app, Shell& shell, const std::string& toy_id) {
  {
    std::lock_guard guard(shell.quick_menu_lock);
    // No open toy also compares unequal, so a late request for a menu that has closed or moved to
    // another toy is dropped.
    if (shell.quick_menu.toy_id != toy_id) return;
  }
  close_menu(app);
  const auto engine = require_record<Engine>(app);
  const Json snapshot = current_snapshot(*engine);
  const uint64_t serial = next_snapshot_version(member_or_null(snapshot, "version"));
  publish_snapshot(*engine, Json{{"inspectorRequest", {{"serial", serial}, {"toyId", toy_id}}}});
  show_main_window(app);
}

void menu_size(const AppHandle& app, Shell& shell, double width, double height) {
  if (!menu_size_accepted(width, height)) return;
  MenuAnchor anchor;
  {
    std::lock_guard guard(shell.quick_menu_lock);
    if (!shell.quick_menu.toy_id) return;
    anchor = shell.quick_menu.anchor;
  }
  if (!ensure_menu_window(app)) return;
  auto& desktop = app.desktop();
  const auto monitors = desktop.monitors();
  if (!monitors) return;
  const auto placement = place_menu(width, height, anchor, *monitors);
  if (!placement) return;
  desktop.set_window_size(kMenuWindow, placement->width, placement->height);
  desktop.set_window_position(kMenuWindow, placement->x, placement->y);
  // A visible window is only resized and moved; shown_at stays as it was, so a page that keeps
  // resizing does not prolong the focus grace.
  if (desktop.is_window_visible(kMenuWindow)) return;
  {
    std::lock_guard guard(shell.quick_menu_lock);
    // Recorded before showing, so a focus loss during the showing already finds the time.
    shell.quick_menu.shown_at = std::chrono::steady_clock::now();
  }
  desktop.show_window(kMenuWindow);
}

}  // namespace tumblora
