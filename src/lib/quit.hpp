// How the program ends: the tray's "quit" item and the page's engine command of kind "quit" report
// the session, close the quick controls and start the quit task, which stops the engine and then
// exits with code 0.
#pragma once

#include <chrono>
#include <cstdint>

#include "engine/engine.hpp"
#include "foundation/app_handle.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// Sends "session_ended", closes the quick controls and starts `quit_task`; returns at once.
// Callable from the main thread and from tasks.
void request_quit(const AppHandle& app);

// Stops the engine in order, gives the usage events on their way a moment to leave, then asks the
// event loop to end with exit code 0.
asio::awaitable<void> quit_task(AppHandle app, EnginePtr engine);

// Stops the registered engine in order (the quit task's first step; also used before an update
// restarts the program).
asio::awaitable<void> stop_app_engine(AppHandle app);

// The session's length in whole minutes (whole seconds divided by 60).
int64_t session_minutes(std::chrono::steady_clock::duration elapsed);

// How many toys the snapshot's desktop state lists, hidden ones included; 0 without a state.
int64_t toys_on_desk(const Json& snapshot);

}  // namespace tumblora
