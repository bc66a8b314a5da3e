// What the core needs of the desktop: events to the page's windows, and the windows themselves.
// The GTK/WebKitGTK layer implements it; tests use a recording implementation.
#pragma once

#include <string_view>

#include "support/json.hpp"

namespace tumblora::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Sends a named event with a JSON payload to every window and listener. Never fails: a failed
  // emission is dropped. May be called from any thread.
  virtual void emit_all(std::string_view event, const Json& payload) = 0;

  // Sends a named event to the window with this label only; dropped when there is no such window.
  virtual void emit_to(std::string_view label, std::string_view event, const Json& payload) = 0;
};

}  // namespace tumblora::platform
