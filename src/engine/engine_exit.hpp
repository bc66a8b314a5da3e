// Supervision of a running engine process: the watcher that notices its end, and the handling
// of that end: an automatic restart at most once per restart window, else the error state.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "support/runtime.hpp"

namespace tumblora {

class EngineProcess;

// Waits for the process to end (a fired kill signal ends it through the process handle), reaps
// it and calls `on_engine_exit` with its status ("unknown" when waiting failed).
asio::awaitable<void> engine_watch_task(std::shared_ptr<EngineProcess> process, EnginePtr engine);

// The engine process has ended: the launch's fields are cleared; unless the engine is being
// stopped, the engine is relaunched, or put into the error state when it already was relaunched
// automatically within the restart window.
void on_engine_exit(const EnginePtr& engine, const std::string& status);

// Runs one launch attempt.
asio::awaitable<void> restart_engine_task(EnginePtr engine);

}  // namespace tumblora
