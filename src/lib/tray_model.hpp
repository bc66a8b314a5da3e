// What the tray shows: its menu and its tooltip.
#pragma once

#include <string>
#include <vector>

#include "platform/tray_service.hpp"

namespace tumblora {

// "open", "hide_all" (with the toggle shortcut shown), a separator, "quit"; all enabled.
std::vector<TrayMenuItem> tray_menu_items();

// "Tumblora — your desktop toys" (an em dash).
std::string tray_tooltip();

}  // namespace tumblora
