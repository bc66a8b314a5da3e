// Where the engine's user-interaction messages go: the shell registers one router with the
// application (`AppHandle::manage<EngineEventRouter>`); with none registered they are dropped.
#pragma once

#include "foundation/app_handle.hpp"
#include "support/json.hpp"

namespace tumblora {

class EngineEventRouter {
 public:
  virtual ~EngineEventRouter() = default;

  // Receives "state" (after it has been published into the snapshot), "telemetry",
  // "toy_pressed" and "toy_context_menu" messages whole, one at a time, on the engine
  // connection's task. Must not throw.
  virtual void route_engine_event(const AppHandle& app, const Json& message) = 0;

  // The engine asked for the main window ("show_panel").
  virtual void show_main_window(const AppHandle& app) = 0;
};

}  // namespace tumblora
