// Hiding or showing all toys on the desktop: the global shortcut "Ctrl+Alt+H" and the tray item
// "Hide / Show All Toys" both ask the engine to flip the desktop's "hidden" state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.hpp"
#include "foundation/app_handle.hpp"
#include "platform/shortcut_service.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// Registers "Ctrl+Alt+H" with the registered `ShortcutService`, its presses going to
// `on_toggle_shortcut`. The error's text when it cannot (set-up then writes
// "Couldn't register the Ctrl+Alt+H shortcut: {error}" to the engine log and goes on). Main thread.
[[nodiscard]] std::optional<std::string> register_toggle_shortcut(const AppHandle& app);

// Toggles all toys when the keys are reported pressed; a release is ignored. Only one shortcut is
// registered, so `shortcut` is not examined. Main thread.
void on_toggle_shortcut(const AppHandle& app, std::string_view shortcut, ShortcutState state);

// Starts `toggle_all_toys_task` on the async runtime and returns at once.
void toggle_all_toys(const AppHandle& app);

// Asks the engine to hide all toys unless its last reported state says they are hidden, then
// drops the reply: the engine's next state carries the change to the snapshot.
asio::awaitable<void> toggle_all_toys_task(EnginePtr engine);

// {"hidden": the negation of the snapshot's state.hidden being true, "kind": "hide_all"}.
Json hide_all_command(const Json& snapshot);

}  // namespace tumblora
