#include "platform/x11_connection.hpp"

#include <mutex>
#include <set>

namespace tumblora::platform {

namespace {

// The error handlers are one for the whole process (GTK's connection shares them): errors on our
// own connections end here, all others go on to the handlers that were installed before. A lost
// connection of ours makes every later call on it fail instead of ending the process.
std::mutex trap_lock;
std::set<Display*> trapped;
XErrorHandler earlier_handler = nullptr;
XIOErrorHandler earlier_io_handler = nullptr;

bool is_trapped(Display* display) {
  std::lock_guard guard(trap_lock);
  return trapped.contains(display);
}

int on_x_error(Display* display, XErrorEvent* event) {
  if (is_trapped(display)) return 0;
  return earlier_handler ? earlier_handler(display, event) : 0;
}

int on_x_io_error(Display* display) {
  if (is_trapped(display)) return 0;
  return earlier_io_handler ? earlier_io_handler(display) : 0;
}

void keep_running(Display*, void*) {}

void install_error_handlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    earlier_handler = XSetErrorHandler(on_x_error);
    earlier_io_handler = XSetIOErrorHandler(on_x_io_error);
  });
}

}  // namespace

X11Connection::X11Connection() {
  install_error_handlers();
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  {
    std::lock_guard guard(trap_lock);
    trapped.insert(display_);
  }
  XSetIOErrorExitHandler(display_, keep_running, nullptr);
}

X11Connection::~X11Connection() {
  if (!display_) return;
  // Errors of requests still in flight arrive before the connection closes.
  XSync(display_, False);
  XCloseDisplay(display_);
  std::lock_guard guard(trap_lock);
  trapped.erase(display_);
}

std::optional<std::vector<unsigned long>> X11Connection::property_list(Window window, Atom property,
                                                                       Atom type) const {
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display_, window, property, 0, 4096, False, type,
                                        &actual_type, &format, &count, &remaining, &data);
  std::optional<std::vector<unsigned long>> values;
  if (status == Success && actual_type == type && format == 32) {
    // Xlib hands format-32 items over as longs, whatever the platform's word size.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.emplace(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

}  // namespace tumblora::platform
