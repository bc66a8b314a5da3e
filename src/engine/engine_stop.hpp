// The engine's orderly stop, used when the application quits and before an update is installed,
// and its undoing when the update's new version cannot be started.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "engine/engine.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// Turns off restarting and reporting for good, asks the engine to quit (waiting at most
// `engine_quit_wait` for the answer), checks `engine_exit_checks` times for its end and then
// kills it; the process watcher reaps it. Never fails.
asio::awaitable<void> stop_engine(EnginePtr engine);

// Undoes a stop whose purpose fell through (an update whose new version could not be started):
// waits until the stopped process's end was handled, turns restarting and reporting back on and
// launches the engine again. Never fails.
asio::awaitable<void> resume_engine(EnginePtr engine);

}  // namespace tumblora
