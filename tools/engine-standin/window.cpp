#include "window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <thread>

namespace tumblora::standin {

std::optional<uint64_t> open_engine_window() {
  // Kept open for the life of the process: closing the display would destroy the window.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 16, 16, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "tumblora engine");
  XClassHint hint{const_cast<char*>("tumblora"), const_cast<char*>("Tumblora")};
  XSetClassHint(display, window, &hint);
  const long pid = static_cast<long>(::getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
  XMapWindow(display, window);
  XSync(display, False);
  // Like the engine's own loop, keep reading what the server sends so the window stays
  // responsive; this thread is the display's only user from here on.
  std::thread([display] {
    XEvent event;
    for (;;) XNextEvent(display, &event);
  }).detach();
  return static_cast<uint64_t>(window);
}

}  // namespace tumblora::standin
