// What the core needs of the desktop: events to the page's windows, and the windows themselves.
// The GTK/WebKitGTK layer implements it; tests use a recording implementation.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_config.hpp"
#include "support/json.hpp"

namespace tumblora::platform {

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

  // Puts plain UTF-8 text on the system clipboard; the clipboard's error text when it refuses
  // the text.
  virtual std::optional<std::string> write_clipboard_text(std::string_view text) = 0;

  // Shows the file selected in its folder in the system's file manager, or else opens the folder.
  // Returns at once; the outcome is not reported.
  virtual void reveal_file(const std::filesystem::path& file) = 0;
};

}  // namespace tumblora::platform
