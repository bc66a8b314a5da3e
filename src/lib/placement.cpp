/*
 * Computes the quick-controls window's rectangle without touching any window. The anchor's click
 * picks the monitor, that monitor's scale turns the page's logical size into pixels, and its work
 * area then decides the side and the limits. The size has to come first, since each position test
 * depends on it.
 */
#include "lib/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tumblora {

namespace {

constexpr double kWidthLimit = 800;
constexpr double kHeightLimit = 1200;
constexpr int32_t kGapBesideToy = 8;
constexpr int32_t kRightOfClick = 4;
constexpr int32_t kAboveClick = 24;

// Two's-complement 32-bit sums and differences that wrap instead of overflowing.
int32_t add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

bool contains(const platform::ScreenRect& rect, int32_t x, int32_t y) {
  // Right and bottom edges are exclusive: a monitor at x 0, 1920 wide, holds 0 to 1919, and 1920
  // belongs to its right-hand neighbour.
  return rect.x <= x && x < add(rect.x, rect.width) && rect.y <= y && y < add(rect.y, rect.height);
}

}  // namespace

bool menu_size_accepted(double width, double height) {
  // NaN fails these comparisons and is refused too.
  return width > 0 && width < kWidthLimit && height > 0 && height < kHeightLimit;
}

int32_t scaled_pixels(double length, double scale) {
  const double pixels = std::ceil(length * scale);
  // NaN would slip past both range tests below, and casting it or an out-of-range double to an
  // integer is undefined.
  if (std::isnan(pixels)) return 0;
  if (pixels >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (pixels <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(pixels);
}

const platform::MonitorInfo* monitor_at(std::span<const platform::MonitorInfo> monitors, int32_t x,
                                        int32_t y) {
  if (monitors.empty()) return nullptr;
  const auto it = std::find_if(monitors.begin(), monitors.end(),
                               [&](const auto& monitor) { return contains(monitor.bounds, x, y); });
  return it == monitors.end() ? &monitors.front() : &*it;
}

std::optional<MenuPlacement> place_menu(double width, double height, const MenuAnchor& anchor,
                                        std::span<const platform::MonitorInfo> monitors) {
  const platform::MonitorInfo* monitor = monitor_at(monitors, anchor.screen_x, anchor.screen_y);
  if (!monitor) return std::nullopt;
  MenuPlacement placement;
  placement.width = scaled_pixels(width, monitor->scale);
  placement.height = scaled_pixels(height, monitor->scale);
  const int32_t w = placement.width;
  const int32_t h = placement.height;

  const auto& area = monitor->work_area;
  const int32_t right = add(area.x, area.width);
  const int32_t bottom = add(area.y, area.height);

  const int32_t beside_right = add(add(anchor.window_x, anchor.window_width), kGapBesideToy);
  // With a work area from 0 to 1920, a toy at 1600, 200 wide, and a menu 240 wide, the right side
  // would end at 1808 + 240 = 2048, so x becomes 1600 - 240 - 8 = 1352.
  int32_t x =
      add(beside_right, w) <= right ? beside_right : sub(sub(anchor.window_x, w), kGapBesideToy);
  if (x < area.x) {
    // Neither side fits, as beside a very wide toy: a click at 900 gives 904. The min comes last,
    // so the right limit wins over the left one.
    x = std::min(sub(right, w), std::max(area.x, add(anchor.screen_x, kRightOfClick)));
  }
  placement.x = x;
  // With an area from 0 to 1080 and a height of 320, a click at 10 gives 0 and one at 1070 gives
  // 760.
  placement.y = std::min(sub(bottom, h), std::max(area.y, sub(anchor.screen_y, kAboveClick)));
  return placement;
}

}  // namespace tumblora
