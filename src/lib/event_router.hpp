// The shell's side of the engine's messages: keeps the quick controls in step with the desktop,
// forwards the engine's play summaries to usage analytics, and starts the first-run welcome check
// on the engine's first state.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "engine/engine_event_router.hpp"
#include "lib/shell.hpp"

namespace tumblora {

// Runs once per program run, on the first "state" the engine sends, with whether its desk is
// empty.
using FirstStateCheck = std::function<void(const AppHandle& app, bool desk_empty)>;

// Whether one of the toys has this id (a JSON string, byte for byte) and is not hidden ("hidden"
// anything but true).
bool menu_toy_visible(const Json& toys, std::string_view toy_id);

// The six anchor values of a "toy_context_menu" message, each clamped to ±1,000,000; nothing
// unless all six are JSON integers within the signed 64-bit range.
std::optional<MenuAnchor> menu_anchor_of(const Json& message);

// Acts on one "state", "telemetry", "toy_pressed" or "toy_context_menu" message; any other
// message has no effect.
void route_engine_event(const AppHandle& app, const Json& message,
                        const FirstStateCheck& first_state_check);

class ShellEventRouter final : public EngineEventRouter {
 public:
  explicit ShellEventRouter(FirstStateCheck first_state_check)
      : first_state_check_(std::move(first_state_check)) {}

  void route_engine_event(const AppHandle& app, const Json& message) override;
  void show_main_window(const AppHandle& app) override;

 private:
  const FirstStateCheck first_state_check_;
};

}  // namespace tumblora
