// What the core needs of the desktop: events to the page's windows, and the windows themselves.
// The GTK/WebKitGTK layer implements it; tests use a recording implementation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/window_config.hpp"
#include "support/json.hpp"

namespace tumblora::platform {

// A rectangle of the desktop in physical (device) pixels.
struct ScreenRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// One monitor: its bounds and its work area (without panels and similar bars) in physical pixels,
// and its scale factor (physical pixels per logical unit).
struct MonitorInfo {
  ScreenRect bounds;
  ScreenRect work_area;
  double scale = 1.0;
};

enum class WindowEvent { close_requested, focus_lost, focus_gained };

// Asked on the main thread whether the exit the system requests when the last window has closed
// may go on; the program keeps running when it answers false.
using ExitRequestHandler = std::function<bool()>;

// Called on the main thread for each event of one window. For `close_requested` the answer says
// whether the window stays (true: the close is refused); for the other events it is ignored.
using WindowEventHandler = std::function<bool(WindowEvent)>;

// Every operation may be called from any thread; the desktop carries window work out on the main
// thread. Window operations never report failures beyond their result: a failed one is dropped.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Sends a named event with a JSON payload to every window and listener. Never fails: a failed
  // emission is dropped. May be called from any thread.
  virtual void emit_all(std::string_view event, const Json& payload) = 0;

  // Sends a named event to the window with this label only; dropped when there is no such window.
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;

  // Whether a window with this label exists (hidden or shown).
  virtual bool has_window(std::string_view label) = 0;

  // Builds a window with its web view loading the embedded page; false when a window with that
  // label exists already or the window cannot be built.
  virtual bool create_window(const WindowConfig& config) = 0;

  virtual void set_window_title(std::string_view label, std::string_view title) = 0;

  // Unminimises, shows and focuses the window, in this order.
  virtual void show_window(std::string_view label) = 0;

  virtual void hide_window(std::string_view label) = 0;

  // False when there is no such window.
  virtual bool is_window_visible(std::string_view label) = 0;

  // Installs the window's event handler, replacing an earlier one; nothing when there is no such
  // window. Without a handler a close request closes (destroys) the window.
  virtual void set_window_event_handler(std::string_view label, WindowEventHandler handler) = 0;

  // Sets the size of the window's content (a window manager's frame comes on top), in physical
  // pixels.
  virtual void set_window_size(std::string_view label, int32_t width, int32_t height) = 0;

  // Moves the window's top-left corner to this point of the desktop, in physical pixels.
  virtual void set_window_position(std::string_view label, int32_t x, int32_t y) = 0;

  // The available monitors in the system's order, or nothing when they cannot be listed.
  virtual std::optional<std::vector<MonitorInfo>> monitors() = 0;

  // Ends the event loop with this exit code; never refused. Callable from any thread.
  virtual void exit(int code) = 0;

  // Installs the handler of the exit request made when the last window has closed; without one
  // the program keeps running.
  virtual void set_exit_request_handler(ExitRequestHandler handler) = 0;

  // Puts plain UTF-8 text on the system clipboard; the clipboard's error text when it refuses
  // the text.
  virtual std::optional<std::string> write_clipboard_text(std::string_view text) = 0;

  // Shows the file selected in its folder in the system's file manager, or else opens the folder.
  // Returns at once; the outcome is not reported.
  virtual void reveal_file(const std::filesystem::path& file) = 0;
};

}  // namespace tumblora::platform
