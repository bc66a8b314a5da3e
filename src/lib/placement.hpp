// Where the quick-controls window goes: beside the toy's own window on the monitor the user
// clicked, kept inside that monitor's work area. Every value is in physical pixels except the
// page's size, which is in its own logical units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lib/shell.hpp"
#include "platform/desktop.hpp"

namespace tumblora {

// Whether the page's reported size is one to act on: 0 < width < 800 and 0 < height < 1200.
bool menu_size_accepted(double width, double height);

// A logical length times the scale, rounded up to whole pixels; beyond the 32-bit range it
// saturates to the nearest limit, and a result that is not a number is 0.
int32_t scaled_pixels(double length, double scale);

struct MenuPlacement {
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;

  bool operator==(const MenuPlacement&) const = default;
};

// The monitor that holds the clicked point (the first one that does), else the first; nothing
// when there are no monitors.
const platform::MonitorInfo* monitor_at(std::span<const platform::MonitorInfo> monitors, int32_t x,
                                        int32_t y);

// The window's size and top-left corner for a page of this size, opened from this anchor: to the
// right of the toy's window if it fits, else to its left, else at the click; its top 24 pixels
// above the click; all within the work area. Sums wrap as 32-bit integers. Nothing when there are
// no monitors.
std::optional<MenuPlacement> place_menu(double width, double height, const MenuAnchor& anchor,
                                        std::span<const platform::MonitorInfo> monitors);

}  // namespace tumblora
