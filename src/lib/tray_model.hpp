// What the tray shows: its menu, its tooltip, and its icon in the pixel format of status icons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tumblora {

struct Icon;

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
  std::optional<std::string> accelerator;  // shown beside the text, e.g. "Ctrl+Alt+H"
  bool separator = false;

  bool operator==(const TrayMenuItem&) const = default;
};

// "open", "hide_all" (with the toggle shortcut shown), a separator, "quit"; all enabled.
std::vector<TrayMenuItem> tray_menu_items();

// "Tumblora — your desktop toys" (an em dash).
std::string tray_tooltip();

// Straight RGBA rows as ARGB32 in network byte order (A, R, G, B per pixel), the status icon's
// pixmap format. Empty when the icon's size and pixel count disagree.
std::vector<uint8_t> argb32_pixmap(const Icon& icon);

}  // namespace tumblora
