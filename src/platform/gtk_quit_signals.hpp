// The termination signals a session sends (SIGTERM at logout, SIGINT, SIGHUP when the terminal
// goes) handled on the main loop, so that they end the program through its normal quit. No GTK
// types here.
#pragma once

#include <functional>

namespace tumblora::platform {

// From now on each of SIGTERM, SIGINT and SIGHUP calls `quit` on the main loop instead of ending
// the process. Call once, on the main thread, with the main loop's context the default one.
void handle_quit_signals(std::function<void()> quit);

}  // namespace tumblora::platform
