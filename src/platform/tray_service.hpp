// The tray as the core sees it: an icon with a tooltip and a menu, shown by the desktop layer,
// which reports item activations and clicks on the icon back. Registered with the application as
// a shared record by whoever builds the desktop (the GTK program, or a test).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context/context.hpp"

namespace tumblora {

enum class TrayButton { left, middle, right };
enum class TrayIconEventKind { click, double_click, enter, move, leave };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::click;
  TrayButton button = TrayButton::left;
};

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
  std::optional<std::string> accelerator;  // shown beside the text, e.g. "Ctrl+Alt+H"
  bool separator = false;

  bool operator==(const TrayMenuItem&) const = default;
};

struct TraySpec {
  std::string id;     // the item's stable name
  std::string title;  // the product's name
  std::string tooltip;
  Icon icon;
  std::vector<TrayMenuItem> items;
};

// Called on the main thread.
struct TrayHandlers {
  std::function<void(const std::string& item_id)> on_menu_item;
  std::function<void(const TrayIconEvent& event)> on_icon_event;
  // A line about the tray worth keeping in the engine log (for example: no panel shows status
  // icons yet).
  std::function<void(const std::string& text)> on_notice;
};

class TrayService {
 public:
  virtual ~TrayService() = default;

  // Shows the icon with its menu for the rest of the program's life; the error's text when it
  // cannot be shown. Main thread, once.
  virtual std::optional<std::string> show(const TraySpec& spec, TrayHandlers handlers) = 0;
};

}  // namespace tumblora
