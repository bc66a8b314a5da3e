// Keeping another process's X11 window off the taskbar and the pager (the EWMH state atoms
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER), once the X server confirms that the
// process we expect really owns it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>

namespace tumblora::platform {

enum class TaskbarHiding {
  done,        // the window exists, is the expected owner's, and now carries both atoms
  failed,      // no such window, or another process owns it: the window was left untouched
  no_display,  // no X11 display to work on (none set, unreachable, or Wayland only)
};

// The largest X11 resource id: the protocol keeps the top three bits of every id clear.
inline constexpr int64_t kLargestX11Id = 0x1FFF'FFFF;

// Adds both atoms to the window's state, keeping its other atoms, and changes nothing when it has
// them already. With a window manager the change is asked of it (once it holds the window,
// waiting at most `state_limit` for that); without one the window is withdrawn (waiting at most
// `state_limit` for WM_STATE to go), given the new state and mapped again if it was mapped.
// Blocks for a few round trips to the X server.
TaskbarHiding hide_x11_window_from_taskbar(int64_t window, pid_t owner,
                                           std::chrono::milliseconds state_limit);

}  // namespace tumblora::platform
