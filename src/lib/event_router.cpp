/*
 * Reacts to the engine's event messages on behalf of the shell. The router picks a handler by the
 * "event" text, and the handlers keep the quick menu in step with the toys: a context-menu event
 * stores the toy and anchor and opens the menu, while a state event closes it once that toy is
 * gone or hidden. The stored toy and anchor are shared state, touched here only under
 * quick_menu_lock. Telemetry events go to the usage store when there is one.
 */
#include "lib/event_router.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "engine/engine.hpp"
#include "foundation/records.hpp"
#include "lib/main_window.hpp"
#include "lib/quick_menu.hpp"
#include "stores/analytics.hpp"

namespace tumblora {

namespace {

// Keeps coordinates well inside the int32_t range that the anchor uses.
constexpr int64_t kAnchorLimit = 1'000'000;

const Json& toys_of_state(const Json& state) {
  return member_or_null(state, "toys");
}

// Only a literal true counts; a missing or non-boolean value means not hidden.
bool all_hidden(const Json& state) {
  return member_or_null(state, "hidden") == Json(true);
}

void on_state(const AppHandle& app, Shell& shell, const Json& message,
              const FirstStateCheck& first_state_check) {
  const Json& state = member_or_null(message, "state");
  // Static, so that the reference chosen below stays valid without copying the toy list.
  static const Json no_toys = Json::array();
  const Json& listed = toys_of_state(state);
  const Json& toys = listed.is_array() ? listed : no_toys;

  // The id is copied out so that the lock is not held while the menu is closed.
  std::optional<std::string> open_toy;
  {
    std::lock_guard guard(shell.quick_menu_lock);
    open_toy = shell.quick_menu.toy_id;
  }
  if (open_toy && (!menu_toy_visible(toys, *open_toy) || all_hidden(state))) close_menu(app);

  // The exchange lets just the first state message through, even if two arrive together. A missing
  // or malformed toy list is reported as empty.
  if (!shell.first_state_seen.exchange(true) && first_state_check) {
    first_state_check(app, toys.empty());
  }
}

void on_telemetry(Shell& shell, const Json& message) {
  const Json& name = member_or_null(message, "name");
  if (name != Json("play_summary") || !shell.telemetry_store) return;
  track_event(*shell.telemetry_store, "play_summary", member_or_null(message, "props"));
}

// The message gives only the toy id and the position; whether the menu may open is judged from the
// engine's current snapshot. A toyId that is not text becomes an empty string and still has to
// match a listed toy.
void on_context_menu(const AppHandle& app, Shell& shell, const Json& message) {
  const auto engine = require_record<Engine>(app);
  const Json snapshot = current_snapshot(*engine);
  const Json& id_value = member_or_null(message, "toyId");
  const std::string toy_id = id_value.is_string() ? id_value.get<std::string>() : std::string();
  const Json& state = member_or_null(snapshot, "state");
  const Json& toys = toys_of_state(state);
  const bool visible = toys.is_array() && menu_toy_visible(toys, toy_id);
  const auto anchor = menu_anchor_of(message);
  if (engine->stopping.load() || member_or_null(snapshot, "status") != Json("ready") || !visible ||
      all_hidden(state) || !anchor) {
    return;
  }
  {
    // Stored before the window is ensured and told to open, so the menu's target is in place by
    // then.
    std::lock_guard guard(shell.quick_menu_lock);
    shell.quick_menu.toy_id = toy_id;
    shell.quick_menu.anchor = *anchor;
  }
  if (!ensure_menu_window(app)) return;
  app.desktop().emit_to(kMenuWindow, "menu:open", Json{{"toyId", toy_id}});
}

}  // namespace

// A toy without a "hidden" member counts as visible, and one whose id is not text never matches.
bool menu_toy_visible(const Json& toys, std::string_view toy_id) {
  if (!toys.is_array()) return false;
  return std::any_of(toys.begin(), toys.end(), [&](const Json& toy) {
    const Json& id = member_or_null(toy, "id");
    return id.is_string() && id.get_ref<const std::string&>() == toy_id &&
           member_or_null(toy, "hidden") != Json(true);
  });
}

// All six values must be whole numbers; one that is missing or fractional, even 12.0, yields no
// anchor.
std::optional<MenuAnchor> menu_anchor_of(const Json& message) {
  static constexpr std::array<const char*, 6> kKeys = {"screenX", "screenY",     "windowX",
                                                       "windowY", "windowWidth", "windowHeight"};
  std::array<int32_t, 6> values{};
  for (size_t i = 0; i < kKeys.size(); ++i) {
    const Json& value = member_or_null(message, kKeys[i]);
    int64_t number = 0;
    // Tested first because the JSON library also reports unsigned values as integers. A value
    // above the int64_t maximum is refused here instead of turning negative in the cast.
    if (value.is_number_unsigned()) {
      const uint64_t unsigned_number = value.get<uint64_t>();
      if (unsigned_number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return std::nullopt;
      }
      number = static_cast<int64_t>(unsigned_number);
    } else if (value.is_number_integer()) {
      number = value.get<int64_t>();
    } else {
      return std::nullopt;
    }
    // For example, 2500000 becomes 1000000 and -40 stays as it is, so the narrowing cast loses
    // nothing.
    values[i] = static_cast<int32_t>(std::clamp(number, -kAnchorLimit, kAnchorLimit));
  }
  return MenuAnchor{values[0], values[1], values[2], values[3], values[4], values[5]};
}

// The Shell record must be registered before any message arrives, even one that is then ignored.
// Messages with an unknown event name or one that is not text have no effect.
void route_engine_event(const AppHandle& app, const Json& message,
                        const FirstStateCheck& first_state_check) {
  const auto shell = require_record<Shell>(app);
  const Json& event = member_or_null(message, "event");
  if (!event.is_string()) return;
  const auto& name = event.get_ref<const std::string&>();
  if (name == "state") {
    on_state(app, *shell, message, first_state_check);
  } else if (name == "telemetry") {
    on_telemetry(*shell, message);
  } else if (name == "toy_pressed") {
    close_menu(app);
  } else if (name == "toy_context_menu") {
    on_context_menu(app, *shell, message);
  }
}

void ShellEventRouter::route_engine_event(const AppHandle& app, const Json& message) {
  // The namespace is spelled out because the bare name would find this member function instead of
  // the free one.
  tumblora::route_engine_event(app, message, first_state_check_);
}

void ShellEventRouter::show_main_window(const AppHandle& app) {
  tumblora::show_main_window(app);
}

}  // namespace tumblora
