// A short-lived connection of our own to the X server, for a few requests on windows that another
// process owns. Such a window can vanish at any moment: the protocol errors that follow are
// counted on the connection instead of reaching Xlib's default handler, which ends the process.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace tumblora::platform {

class X11Connection {
 public:
  // Connects to $DISPLAY; `display()` is null when that fails (no X server, Wayland only).
  X11Connection();
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* display() const { return display_; }

  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  // The window's property of type `type` and format 32, as a list; nothing when it is absent, of
  // another type or format, or the window is gone.
  std::optional<std::vector<unsigned long>> property_list(Window window, Atom property,
                                                          Atom type) const;

 private:
  Display* display_ = nullptr;
};

}  // namespace tumblora::platform
