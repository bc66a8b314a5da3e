// `Shell`: the desktop shell's shared record, built once by set-up and registered.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tumblora {

// Where the engine asked for a toy's quick controls: the click point and the toy window's bounds,
// in physical screen pixels, each clamped to ±1,000,000.
struct MenuAnchor {
  int32_t screen_x = 0;
  int32_t screen_y = 0;
  int32_t window_x = 0;
  int32_t window_y = 0;
  int32_t window_width = 0;
  int32_t window_height = 0;
};

struct QuickMenuState {
  std::optional<std::string> toy_id;  // the desk toy whose quick controls are open
  std::optional<std::chrono::steady_clock::time_point> shown_at;
  MenuAnchor anchor;
};

struct Shell {
  explicit Shell(std::chrono::steady_clock::time_point started) : started_at(started) {}

  const std::chrono::steady_clock::time_point started_at;

  // Held only to read or write `quick_menu`; never together with another lock, never across a
  // window operation or an emit.
  mutable std::mutex quick_menu_lock;
  QuickMenuState quick_menu;

  std::atomic<bool> first_state_seen{false};
};

using ShellPtr = std::shared_ptr<Shell>;

}  // namespace tumblora
