// What the X server itself says about a window: where its frame is, in device pixels, and its
// window-manager state hints.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

namespace tumblora::testing {

struct XGeometry {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

// The window's position on the root window and its size, once it has been realized.
std::optional<XGeometry> x_geometry(GtkWindow* window);

// The atom names of the window's _NET_WM_STATE property.
std::vector<std::string> net_wm_state(GtkWindow* window);

bool is_x11_display();

}  // namespace tumblora::testing
