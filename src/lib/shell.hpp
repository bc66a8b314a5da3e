// `Shell`: the desktop shell's shared record, built once by set-up and registered.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "content/content.hpp"
#include "designs/designs_store.hpp"
#include "stores/telemetry_store.hpp"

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

  bool operator==(const MenuAnchor&) const = default;
};

struct QuickMenuState {
  std::optional<std::string> toy_id;  // the desk toy whose quick controls are open
  std::optional<std::chrono::steady_clock::time_point> shown_at;  // when menu_size showed it
  MenuAnchor anchor;
};

struct Shell {
  Shell(ContentPtr library, std::shared_ptr<Designs> designs, TelemetryStorePtr telemetry,
        std::chrono::steady_clock::time_point started)
      : toy_library(std::move(library)),
        design_store(std::move(designs)),
        telemetry_store(std::move(telemetry)),
        started_at(started) {}
  // A shell without library or stores, for code that needs only the quick controls.
  explicit Shell(std::chrono::steady_clock::time_point started)
      : Shell(nullptr, nullptr, nullptr, started) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  const ContentPtr toy_library;
  const std::shared_ptr<Designs> design_store;
  const TelemetryStorePtr telemetry_store;
  const std::chrono::steady_clock::time_point started_at;

  // Held only to read or write `quick_menu`; never together with another lock, never across a
  // window operation or an emit.
  mutable std::mutex quick_menu_lock;
  QuickMenuState quick_menu;

  std::atomic<bool> first_state_seen{false};
};

using ShellPtr = std::shared_ptr<Shell>;

}  // namespace tumblora
