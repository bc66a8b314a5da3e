// The tray icon and its menu: "Open Toy Box", "Hide / Show All Toys" (Ctrl+Alt+H), a separator and
// "Quit Tumblora"; a left click on the icon opens the toy box, a right click opens the menu.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/app_handle.hpp"
#include "platform/tray_service.hpp"

namespace tumblora {

// Shows the tray icon (the context's default window icon, the tooltip "Tumblora — your desktop
// toys") with its menu through the registered `TrayService`. Ends the program with "app icon"
// when the context has no default window icon; gives the error's text when the tray cannot be
// built (set-up then ends the program with "Failed to setup app: " and it). Main thread, once.
[[nodiscard]] std::optional<std::string> build_tray(const AppHandle& app);

// "open" shows the main window, "hide_all" toggles all toys, "quit" quits; any other id is
// ignored. Main thread.
void on_tray_menu_event(const AppHandle& app, std::string_view item_id);

// A click with the left button shows the main window; every other event is ignored. Main thread.
void on_tray_icon_event(const AppHandle& app, const TrayIconEvent& event);

}  // namespace tumblora
