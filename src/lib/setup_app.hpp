// The set-up hook: runs once on the main thread when the event loop is ready and the configured
// windows exist. It creates and registers the shared records (`Engine`, `Shell`, `Updates`), opens
// the stores, loads the toy library, publishes the first snapshot values, builds the tray and the
// global shortcut, shows the main window and starts the start-up task.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/app_handle.hpp"

namespace tumblora {

// The parts of set-up that reach the desktop beyond the windows.
struct SetupHooks {
  // Registers the global shortcut "Ctrl+Alt+H"; the error's text when that fails.
  std::function<std::optional<std::string>(const AppHandle&)> register_shortcut;
  // Builds the tray icon with its menu; the error's text when that fails.
  std::function<std::optional<std::string>(const AppHandle&)> build_tray;
  // Whether the login entry is enabled; nothing when the query fails.
  std::function<std::optional<bool>()> launch_at_login_enabled;
  // The process's arguments, the program first.
  std::vector<std::string> arguments;
};

// The first set-up steps, those the engine's launch needs: the shared records, the stores and the
// toy library (whose load writes the engine's content index). With `launch_engine` the start-up
// task starts at their end, launching the engine at once and waiting for the rest of set-up
// before anything else; the engine is held after its hello (no request sent, no message read)
// until set-up has succeeded. Touches no window: the program runs it on a thread of its own while
// the windows are built.
void prepare_setup(const AppHandle& app, const SetupHooks& hooks, bool launch_engine);

// The set-up steps in their order (the first ones through `prepare_setup` unless it has run).
// Gives the error of a failed tray step, after which nothing further has run and no engine runs
// on; nothing on success.
std::optional<std::string> run_setup(const AppHandle& app, const SetupHooks& hooks);

// The hooks of the product's set-up.
SetupHooks product_setup_hooks();

// The product's set-up: `run_setup` with the program's tray, shortcut, login entry and arguments.
// A failed tray step ends the program with "Failed to setup app: " and the error.
void setup_app(const AppHandle& app);

}  // namespace tumblora
