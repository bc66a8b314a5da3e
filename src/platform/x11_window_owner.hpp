// Which process created an X11 window, as the X server itself knows it. A window's _NET_WM_PID is
// written by its client and proves nothing; the X-Resource extension reports the process at the
// other end of the connection that created the window.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <optional>

namespace tumblora::platform {

// The id of the process whose connection created `window`; nothing when the server cannot tell
// (no X-Resource 1.2, a client on another machine) or no connection owns that id. The id names
// the owner even after the window itself is gone: check that it exists first.
std::optional<pid_t> x11_window_owner(Display* display, Window window);

}  // namespace tumblora::platform
