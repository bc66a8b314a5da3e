// The first-run welcome: on the engine's first state of a profile's first run, one toy goes onto
// an empty desktop and the page is asked to greet the user. The marker file "welcomed" in the
// profile folder makes this happen at most once per profile.
#pragma once

#include "engine/engine.hpp"
#include "foundation/app_handle.hpp"
#include "support/json.hpp"
#include "support/runtime.hpp"

namespace tumblora {

inline constexpr const char* kWelcomeMarker = "welcomed";

// The toy placed by the welcome, with integer scale and volume.
Json welcome_request();

// Called once per run on the engine's first state. Writes the marker (unless it exists, or under
// TUMBLORA_TEST "1" without TUMBLORA_TEST_WELCOME "1") and, when the desk is empty, starts
// `welcome_task`. Never fails; a marker that cannot be written is ignored.
void check_first_run_welcome(const AppHandle& app, bool desk_empty);

// Adds the welcome toy and, once the engine confirms it, publishes {"welcome": true}.
asio::awaitable<void> welcome_task(AppHandle app);

// Page command `app_welcomed`: publishes {"welcome": false}.
void app_welcomed(Engine& engine);

}  // namespace tumblora
