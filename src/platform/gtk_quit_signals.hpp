// The termination signals a session sends (SIGTERM at logout, SIGINT, SIGHUP when the terminal
// goes) handled on the main loop, so that they end the program through its normal quit. No GTK
// types here.
#pragma once

#include <functional>

namespace tumblora::platform {

// From now on each of SIGTERM, SIGINT and SIGHUP is caught and handled on the main loop instead of
// ending the process. Call once, before the program's threads start; the main loop's context is
// the default one.
void catch_quit_signals();

// What a caught signal does: `quit`, called on the main loop. A signal caught before this was
// called (during start-up) calls `quit` now. Call on the main thread once the program is set up.
void on_quit_signal(std::function<void()> quit);

}  // namespace tumblora::platform
