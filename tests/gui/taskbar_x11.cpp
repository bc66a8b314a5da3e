/*
 * Runs a private Xvfb server for tests and acts on its windows as an ordinary X client. The
 * constructor starts the server, learns its display number through a pipe and opens the one
 * connection that the other methods share, so they may be called only until shut_down closes it. A
 * window manager is optional: with one, state changes can be requested from it; without one, tests
 * can write the same properties themselves. Requests are followed by XSync, so the server has
 * handled them when a method returns, though a window manager may react later.
 */
#include "taskbar_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "x11_net_wm_state.hpp"

extern char** environ;

namespace tumblora::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The environment of this process with $DISPLAY replaced.
std::vector<std::string> environment_on(const std::string& display) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    // WAYLAND_DISPLAY goes as well, so that a child cannot pick the session's Wayland display over
    // the given X display.
    if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=")) continue;
    result.push_back(text);
  }
  result.push_back("DISPLAY=" + display);
  return result;
}

// Reads up to the first newline, so "99\n" gives "99". Each poll lasts a second at most, which
// lets the 30-second deadline be checked; the result is empty if nothing came before the deadline
// or the end of the input.
std::string read_announcement(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 1000) < 0) break;
    if (!(entry.revents & (POLLIN | POLLHUP))) continue;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  if (const size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
  return line;
}

// Windows of other clients (the window manager's) may go at any moment: errors on the test's own
// connection are dropped, all others go on to the handler installed before.
std::atomic<Display*> test_display{nullptr};
XErrorHandler earlier_handler = nullptr;

// Xlib's default handler ends the process on such an error, so a window that vanishes in the
// middle of a query would otherwise end the test run.
int on_x_error(Display* display, XErrorEvent* event) {
  if (display == test_display.load()) return 0;
  return earlier_handler ? earlier_handler(display, event) : 0;
}

}  // namespace

struct PrivateXServer::Connection {
  Display* display = nullptr;
  // False makes the server create an atom that does not exist yet, so a name always gives a usable
  // atom.
  Atom atom(const std::string& name) const { return XInternAtom(display, name.c_str(), False); }
  Window root() const { return DefaultRootWindow(display); }
};

PrivateXServer::PrivateXServer(const fs::path& scratch)
    : scratch_(scratch), connection_(std::make_unique<Connection>()) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Kept clear of descriptor 3 so that moving it there clears close-on-exec.
  const int write_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  ::close(ends[1]);
  // With -displayfd the server picks a free display number itself and writes it to descriptor 3,
  // so servers running side by side do not collide.
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten",
                               "tcp", "-noreset"},
      environment_on(""), scratch / "xvfb.log", write_end);
  ::close(write_end);
  // Both write ends are closed in this process by now, so a server that dies early gives end of
  // file here instead of a wait for the full deadline.
  const std::string number = read_announcement(ends[0]);
  ::close(ends[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + number;
  connection_->display = XOpenDisplay(name_.c_str());
  if (!connection_->display) throw std::runtime_error("cannot connect to " + name_);
  test_display = connection_->display;
  static std::once_flag installed;
  // Installed once per process: a second call would get on_x_error back as the earlier handler,
  // and it would then call itself without end.
  std::call_once(installed, [] { earlier_handler = XSetErrorHandler(on_x_error); });
}

PrivateXServer::~PrivateXServer() {
  shut_down();
}

// The order matters: the connection is closed while the server still runs, because Xlib ends the
// process when it loses its server, and the window manager goes before the server it depends on. A
// second call, as from the destructor, finds nothing left to do.
void PrivateXServer::shut_down() {
  if (connection_->display) {
    XCloseDisplay(connection_->display);
    connection_->display = nullptr;
    test_display = nullptr;
  }
  window_manager_.reset();
  server_.reset();
}

bool PrivateXServer::start_window_manager() {
  window_manager_ =
      std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                     environment_on(name_), scratch_ / "openbox.log");
  // Openbox names its check window before it is done starting and drops the requests that came
  // meanwhile: it is ready once it has taken a window of ours.
  const uint64_t probe = create_window();
  // The probe counts as taken once WM_STATE appears on it, which the window manager writes. The
  // result is false if that does not happen in time.
  const bool ready = wait_for([&] { return managed(probe); });
  destroy_window(probe);
  return ready;
}

// Gives the window's id even if it never became viewable, so a caller that depends on this must
// check viewable itself.
uint64_t PrivateXServer::create_window() {
  Display* display = connection_->display;
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, connection_->root(), 10, 10, 20, 20, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "test window");
  // A window manager that is still starting may drop the request: ask again until it is shown.
  wait_for([&] {
    // Mapping a window that is already mapped changes nothing, so the request can be repeated
    // after each half second without success.
    XMapWindow(display, window);
    XSync(display, False);
    return wait_for([&] { return viewable(window); }, 500ms);
  });
  return window;
}

void PrivateXServer::destroy_window(uint64_t window) {
  XDestroyWindow(connection_->display, window);
  XSync(connection_->display, False);
}

// Gives an id that exists on the server but names no window. It is not freed here; the server
// drops it when the connection closes.
uint64_t PrivateXServer::create_pixmap() {
  const Pixmap pixmap = XCreatePixmap(connection_->display, connection_->root(), 4, 4,
                                      DefaultDepth(connection_->display, 0));
  XSync(connection_->display, False);
  return pixmap;
}

// Searches the whole tree from the root, not just its children, because a window manager may put a
// window inside a frame of its own. The title must match exactly. A window that goes during the
// search makes its calls fail and is passed over.
std::optional<uint64_t> PrivateXServer::find_window(const std::string& title) {
  Display* display = connection_->display;
  std::vector<Window> pending{connection_->root()};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      const bool match = title == name;
      XFree(name);
      if (match) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
      pending.insert(pending.end(), children, children + count);
      if (children) XFree(children);
    }
  }
  return std::nullopt;
}

std::vector<std::string> PrivateXServer::state(uint64_t window) {
  return net_wm_state_names(connection_->display, window);
}

bool PrivateXServer::has_state(uint64_t window, const std::string& atom) {
  const auto names = state(window);
  return std::find(names.begin(), names.end(), atom) != names.end();
}

// Replaces the whole property directly, without asking a window manager; an empty list leaves it
// empty. Xlib takes 32-bit items as an array of long, which has the size of Atom.
void PrivateXServer::write_state(uint64_t window, const std::vector<std::string>& atoms) {
  std::vector<Atom> values;
  for (const auto& name : atoms) values.push_back(connection_->atom(name));
  XChangeProperty(connection_->display, window, connection_->atom("_NET_WM_STATE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
  XSync(connection_->display, False);
}

// Asks the window manager for the change, as the EWMH standard lays down: a message about the
// window is sent to the root. Up to two states change in one request, and an empty second name is
// sent as 0. Without a window manager nothing changes.
void PrivateXServer::request_state(uint64_t window, bool add, const std::string& first,
                                   const std::string& second) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = connection_->atom("_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(connection_->atom(first));
  event.xclient.data.l[2] = second.empty() ? 0 : static_cast<long>(connection_->atom(second));
  // The source field: 2 stands for a pager or similar tool acting for the user, 1 for a normal
  // application.
  event.xclient.data.l[3] = 2;
  XSendEvent(connection_->display, connection_->root(), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(connection_->display, False);
}

void PrivateXServer::write_pid(uint64_t window, pid_t pid) {
  // Widened to long because Xlib reads format 32 items as long; the address of a 4-byte pid_t
  // would be read past its end on 64-bit systems.
  const long value = pid;
  XChangeProperty(connection_->display, window, connection_->atom("_NET_WM_PID"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
  XSync(connection_->display, False);
}

// IsViewable needs the window and all its ancestors to be mapped, so a window in an unmapped frame
// does not count. A window that is gone gives false.
bool PrivateXServer::viewable(uint64_t window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(connection_->display, window, &attributes) &&
         attributes.map_state == IsViewable;
}

bool PrivateXServer::managed(uint64_t window) {
  Display* display = connection_->display;
  const Atom wm_state = connection_->atom("WM_STATE");
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool held = false;
  // A missing property, or one of another type, still counts as Success but with no items, hence
  // the check of count. The buffer may be set even then, so it is freed in either case.
  if (XGetWindowProperty(display, window, wm_state, 0, 2, False, wm_state, &type, &format, &count,
                         &after, &data) == Success &&
      data && count >= 1) {
    held = reinterpret_cast<const long*>(data)[0] != WithdrawnState;
  }
  if (data) XFree(data);
  return held;
}

// Makes managed() answer true without a window manager: NormalState differs from WithdrawnState,
// and the type is WM_STATE itself, as managed() asks for. The second value, 0, means no icon
// window.
void PrivateXServer::write_normal_wm_state(uint64_t window) {
  const Atom wm_state = connection_->atom("WM_STATE");
  const long values[2] = {NormalState, 0};
  XChangeProperty(connection_->display, window, wm_state, wm_state, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values), 2);
  XSync(connection_->display, False);
}

}  // namespace tumblora::testing
