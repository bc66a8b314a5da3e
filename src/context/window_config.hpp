// How a window and its web view are built: the configured main window, and the windows the shell
// makes at run time (the quick-controls window).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tumblora {

struct Rgba {
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct WindowConfig {
  std::string label;
  bool create = true;  // built as soon as the event loop is ready
  std::string url;     // page path relative to the page root, with an optional query
  std::string title;
  double width = 800, height = 600;  // logical pixels
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  std::optional<Rgba> background_color;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
};

}  // namespace tumblora
