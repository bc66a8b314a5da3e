/*
 * Reads a window's state atoms from the X server and turns them into names.
 */
#include "x11_net_wm_state.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tumblora::testing {

std::vector<std::string> net_wm_state_names(Display* display, uint64_t window) {
  std::vector<std::string> names;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, "_NET_WM_STATE", False);
  // The length of 64 counts 32-bit units, so at most 64 atoms are read. A window without the
  // property leaves data null and yields an empty list.
  if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      names.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return names;
}

}  // namespace tumblora::testing
