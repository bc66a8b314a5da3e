/*
 * Turns a press of the global shortcut into an engine request. The press handler only spawns a
 * coroutine on the runtime, which reads the current snapshot and sends a command with the opposite
 * hidden state, so the main thread does not wait for the engine's reply.
 */
#include "lib/shortcut.hpp"

#include "engine/engine_requests.hpp"
#include "foundation/records.hpp"

namespace tumblora {

std::optional<std::string> register_toggle_shortcut(const AppHandle& app) {
  const auto service = app.try_state<ShortcutService>();
  if (!service) return std::string("global shortcuts are not available on this desktop");
  const auto accelerator = parse_accelerator(kToggleShortcut);
  if (!accelerator) return std::string("the key combination cannot be read");
  return service->register_shortcut(*accelerator, [weak = app.weak()](ShortcutState state) {
    if (const auto app = weak.lock()) on_toggle_shortcut(*app, kToggleShortcut, state);
  });
}

void on_toggle_shortcut(const AppHandle& app, std::string_view, ShortcutState state) {
  if (state == ShortcutState::pressed) toggle_all_toys(app);
}

void toggle_all_toys(const AppHandle& app) {
  Runtime::shared().spawn(toggle_all_toys_task(require_record<Engine>(app)));
}

Json hide_all_command(const Json& snapshot) {
  const Json& hidden = member_or_null(member_or_null(snapshot, "state"), "hidden");
  // A missing or non-boolean value counts as not hidden, so without a reported state the command
  // asks to hide; after a reported true it carries "hidden": false.
  const bool now_hidden = hidden.is_boolean() && hidden.get<bool>();
  return Json{{"hidden", !now_hidden}, {"kind", "hide_all"}};
}

asio::awaitable<void> toggle_all_toys_task(EnginePtr engine) {
  Json command = hide_all_command(current_snapshot(*engine));
  co_await request_engine(engine, std::move(command));
}

}  // namespace tumblora
