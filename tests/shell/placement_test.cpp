// Where the quick controls go: the size rule, the monitor choice, the conversion to device pixels,
// and the position beside the toy within the work area.
#include "lib/placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tumblora {
namespace {

using platform::MonitorInfo;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// One 1920 by 1080 monitor whose work area leaves 40 pixels for a bottom panel.
const std::vector<MonitorInfo> kOneMonitor{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5}};

MenuAnchor anchor_at(int32_t screen_x, int32_t screen_y, int32_t window_x, int32_t window_width) {
  return MenuAnchor{screen_x, screen_y, window_x, 300, window_width, 200};
}

TEST(PlacementTest, SizesBetweenZeroAndTheLimitsAreAccepted) {
  struct Case {
    double width, height;
    bool accepted;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {240, 300, true},  {799.9, 1199.9, true}, {0.01, 0.01, true}, {0, 300, false},
      {240, 0, false},   {800, 300, false},     {240, 1200, false}, {-1, 300, false},
      {nan, 300, false}, {240, nan, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menu_size_accepted(c.width, c.height), c.accepted) << c.width << " x " << c.height;
  }
}

TEST(PlacementTest, LogicalLengthsAreRoundedUpAndSaturate) {
  struct Case {
    double length, scale;
    int32_t pixels;
  };
  const Case cases[] = {
      {240, 1.5, 360},
      {300, 1.5, 450},
      {240.2, 1.25, 301},
      {300, 1.25, 375},
      {240, 1.0, 240},
      {799.9, 1e9, kMax},
      {-799.9, 1e9, kMin},
      {240, std::nan(""), 0},
      {240, std::numeric_limits<double>::infinity(), kMax},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scaled_pixels(c.length, c.scale), c.pixels) << c.length << " at " << c.scale;
  }
}

TEST(PlacementTest, BesideTheToyElseAtTheClickWithinTheWorkArea) {
  struct Case {
    MenuAnchor anchor;
    MenuPlacement expected;
  };
  const Case cases[] = {
      // Right of the toy's window: 1108 + 360 fits within 1920.
      {anchor_at(1000, 500, 900, 200), {360, 450, 1108, 476}},
      // No room on the right (1908 + 360 > 1920): left of it, 1700 - 360 - 8.
      {anchor_at(1800, 500, 1700, 200), {360, 450, 1332, 476}},
      // Neither side (the left one would be -268): 4 pixels right of the click; the bottom is
      // pulled up to the work area's (1040 - 450).
      {anchor_at(1000, 1030, 100, 1700), {360, 450, 1004, 590}},
      // 24 pixels above the click would pass the top.
      {anchor_at(1000, 10, 900, 200), {360, 450, 1108, 0}},
      // The click fallback keeps the right edge inside.
      {anchor_at(1900, 500, 0, 1920), {360, 450, 1560, 476}},
      // Exactly fitting on the right: 1560 + 360 = 1920.
      {anchor_at(1000, 500, 1352, 200), {360, 450, 1560, 476}},
  };
  for (const auto& c : cases) {
    const auto placed = place_menu(240, 300, c.anchor, kOneMonitor);
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, c.expected) << "click " << c.anchor.screen_x << "," << c.anchor.screen_y
                                   << " got " << placed->x << "," << placed->y;
  }
}

TEST(PlacementTest, TheClickedMonitorGivesScaleAndWorkArea) {
  const std::vector<MonitorInfo> two{
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5},
      {{1920, 0, 1280, 1024}, {1920, 30, 1280, 994}, 1.0},
  };
  // A click on the second monitor: its scale (W = ceil(width)) and its work area's top.
  auto placed = place_menu(240, 300, anchor_at(2500, 40, 2400, 100), two);
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, (MenuPlacement{240, 300, 2508, 30}));
  // Too close to the second monitor's right edge (3200): left of the toy's window.
  placed = place_menu(240, 300, anchor_at(3100, 500, 3000, 150), two);
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, (MenuPlacement{240, 300, 2752, 476}));
  // The first monitor's bounds end before x 1920.
  EXPECT_EQ(monitor_at(two, 1919, 0), &two[0]);
  EXPECT_EQ(monitor_at(two, 1920, 0), &two[1]);
  EXPECT_EQ(monitor_at(two, 1920, 1024), &two[0]);  // below the second: on no monitor
  // A click on no monitor uses the first one.
  placed = place_menu(240, 300, anchor_at(-500, -500, -600, 50), two);
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, (MenuPlacement{360, 450, 0, 0}));
}

TEST(PlacementTest, NoMonitorsNoPlacement) {
  EXPECT_FALSE(place_menu(240, 300, anchor_at(1000, 500, 900, 200), {}));
  EXPECT_EQ(monitor_at({}, 0, 0), nullptr);
}

TEST(PlacementTest, SumsWrapAsThirtyTwoBitIntegers) {
  // An absurd scale saturates the size; the sums that follow wrap rather than overflow.
  const std::vector<MonitorInfo> huge{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1e9}};
  const auto placed = place_menu(799, 1199, anchor_at(1000, 500, 900, 200), huge);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->width, kMax);
  EXPECT_EQ(placed->height, kMax);
  // 1108 + kMax wraps below 1920, so the right side is taken.
  EXPECT_EQ(placed->x, 1108);
  // 1040 - kMax = -2147482607.
  EXPECT_EQ(placed->y, 1040 - kMax);
}

}  // namespace
}  // namespace tumblora
