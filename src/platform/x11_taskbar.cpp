#include "platform/x11_taskbar.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/x11_connection.hpp"
#include "platform/x11_window_owner.hpp"

namespace tumblora::platform {

namespace {

using namespace std::chrono_literals;

constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;

struct StateAtoms {
  Atom state;
  Atom skip_taskbar;
  Atom skip_pager;
};

// A window manager is running when the root names a check window that names itself: a value left
// behind by a window manager that has gone names a window that no longer exists.
bool window_manager_running(const X11Connection& x, Window root) {
  const Atom check = x.atom("_NET_SUPPORTING_WM_CHECK");
  const auto on_root = x.property_list(root, check, XA_WINDOW);
  if (!on_root || on_root->empty()) return false;
  const Window child = on_root->front();
  const auto on_child = x.property_list(child, check, XA_WINDOW);
  return on_child && !on_child->empty() && on_child->front() == child;
}

// Whether a window manager holds the window: its WM_STATE is Normal or Iconic.
bool managed(const X11Connection& x, Window window) {
  const Atom wm_state = x.atom("WM_STATE");
  const auto state = x.property_list(window, wm_state, wm_state);
  return state && !state->empty() && state->front() != WithdrawnState;
}

void ask_window_manager(const X11Connection& x, Window window, Window root,
                        const StateAtoms& atoms) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atoms.state;
  event.xclient.format = 32;
  event.xclient.data.l[0] = kNetWmStateAdd;
  event.xclient.data.l[1] = static_cast<long>(atoms.skip_taskbar);
  event.xclient.data.l[2] = static_cast<long>(atoms.skip_pager);
  event.xclient.data.l[3] = kSourceApplication;
  XSendEvent(x.display(), root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void write_state(const X11Connection& x, Window window, const StateAtoms& atoms,
                 const std::vector<unsigned long>& state) {
  XChangeProperty(x.display(), window, atoms.state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(state.data()),
                  static_cast<int>(state.size()));
}

// Polls every 10 ms until the condition holds or the limit has passed; gives the condition.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Without a window manager nothing answers the state message: the state is written while the
// window is withdrawn, so that a window manager that starts later reads it when it takes the
// window. A window that was not mapped stays unmapped.
void rewrite_withdrawn(const X11Connection& x, Window window, const XWindowAttributes& attributes,
                       const StateAtoms& atoms, const std::vector<unsigned long>& state,
                       std::chrono::milliseconds withdraw_limit) {
  Display* display = x.display();
  const bool was_mapped = attributes.map_state != IsUnmapped;
  if (was_mapped) {
    XWithdrawWindow(display, window, XScreenNumberOfScreen(attributes.screen));
    XSync(display, False);
    wait_until([&] { return !managed(x, window); }, withdraw_limit);
  }
  write_state(x, window, atoms, state);
  if (was_mapped) XMapWindow(display, window);
}

// A window manager keeps the state of the windows it holds and rewrites the property from it, so
// a property written behind its back would be lost while looking done. A window it does not hold
// yet (just mapped) is given the time to be taken; one that stays withdrawn gets the property,
// which the window manager reads when the window is mapped.
void ask_window_manager_or_write(const X11Connection& x, Window window, Window root,
                                 const StateAtoms& atoms, const std::vector<unsigned long>& state,
                                 std::chrono::milliseconds take_limit) {
  if (wait_until([&] { return managed(x, window); }, take_limit)) {
    ask_window_manager(x, window, root, atoms);
  } else {
    write_state(x, window, atoms, state);
  }
}

}  // namespace

TaskbarHiding hide_x11_window_from_taskbar(int64_t window_id, pid_t owner,
                                           std::chrono::milliseconds state_limit) {
  X11Connection x;
  Display* display = x.display();
  if (!display) return TaskbarHiding::no_display;
  if (window_id <= 0 || window_id > kLargestX11Id || owner <= 0) return TaskbarHiding::failed;
  const auto window = static_cast<Window>(window_id);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return TaskbarHiding::failed;
  if (x11_window_owner(display, window) != owner) return TaskbarHiding::failed;

  const StateAtoms atoms{x.atom("_NET_WM_STATE"), x.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                         x.atom("_NET_WM_STATE_SKIP_PAGER")};
  std::vector<unsigned long> state =
      x.property_list(window, atoms.state, XA_ATOM).value_or(std::vector<unsigned long>{});
  bool changed = false;
  for (const Atom wanted : {atoms.skip_taskbar, atoms.skip_pager}) {
    if (std::find(state.begin(), state.end(), wanted) == state.end()) {
      state.push_back(wanted);
      changed = true;
    }
  }
  if (!changed) return TaskbarHiding::done;

  if (window_manager_running(x, attributes.root)) {
    ask_window_manager_or_write(x, window, attributes.root, atoms, state, state_limit);
  } else {
    rewrite_withdrawn(x, window, attributes, atoms, state, state_limit);
  }
  XSync(display, False);
  return TaskbarHiding::done;
}

}  // namespace tumblora::platform
