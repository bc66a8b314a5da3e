/*
 * Queries the X server, over the display connection GDK already holds, for a window's geometry and
 * state names. A window without a GdkWindow, or on a backend other than X11, gives an empty
 * result.
 */
#include "menu_window_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "x11_net_wm_state.hpp"

namespace tumblora::testing {

std::optional<XGeometry> x_geometry(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  const Window xid = GDK_WINDOW_XID(gdk);
  // Waits until the server has processed everything queued so far, so the reply below isn't older
  // than those requests.
  XSync(display, False);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xid, &attributes)) return std::nullopt;
  Window child = 0;
  int x = 0, y = 0;
  // The attributes' own x and y are relative to the parent window, so the origin is translated to
  // the root.
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return XGeometry{x, y, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height)};
}

std::vector<std::string> net_wm_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return {};
  return net_wm_state_names(GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk)), GDK_WINDOW_XID(gdk));
}

bool is_x11_display() {
  return GDK_IS_X11_DISPLAY(gdk_display_get_default());
}

}  // namespace tumblora::testing
