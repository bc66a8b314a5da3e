// Start at login: the login entry that starts the program with "--autostart", and the page command
// `app_launch_at_login` that switches it.
#pragma once

#include <optional>

#include "engine/engine.hpp"
#include "foundation/app_handle.hpp"
#include "platform/autostart.hpp"
#include "platform/page_call.hpp"

namespace tumblora {

// The entry: "tumblora.desktop" starting the program with "--autostart": through the stable
// launcher path "<install root>/current/<program>" when it runs from an install, else its own
// absolute path.
platform::LoginEntry program_login_entry();

// Whether the login entry is enabled; nothing when that cannot be found out.
std::optional<bool> launch_at_login_enabled();

// Page command body: enables or disables the login entry; on failure rejects with the error's
// text and publishes nothing; otherwise publishes {"launchAtLogin": the entry's state now (false
// when that cannot be found out)} and answers null. Main thread.
CommandAnswer app_launch_at_login(const AppHandle& app, Engine& engine, bool enabled);

}  // namespace tumblora
