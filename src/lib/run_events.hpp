// Why the program does not end when its windows close: the exit the system requests once the last
// window has closed is refused, so the program stays in the tray with its engine and toys, unless
// the engine is being stopped (for quitting, or after an update's installation).
#pragma once

#include "foundation/app_handle.hpp"

namespace tumblora {

// Whether the exit requested when the last window has closed may go on: only once the engine's
// `stopping` flag is set. Exits that carry an exit code (a quit's 0) are never refused.
bool allow_exit_without_code(const AppHandle& app);

// Installs `allow_exit_without_code` as the desktop's handler of that request.
void install_run_event_handler(const AppHandle& app);

}  // namespace tumblora
