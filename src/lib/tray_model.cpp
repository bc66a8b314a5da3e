/*
 * Gives the tray's fixed texts; the item ids are those `on_tray_menu_event` compares, and the
 * accelerator shown is the one the shortcut code registers.
 */
#include "lib/tray_model.hpp"

#include "platform/shortcut_accelerator.hpp"

namespace tumblora {

std::vector<TrayMenuItem> tray_menu_items() {
  return {
      {.id = "open", .text = "Open Toy Box"},
      {.id = "hide_all",
       .text = "Hide / Show All Toys",
       .accelerator = std::string(kToggleShortcut)},
      {.separator = true},
      {.id = "quit", .text = "Quit Tumblora"},
  };
}

std::string tray_tooltip() {
  return "Tumblora \u2014 your desktop toys";
}

}  // namespace tumblora
