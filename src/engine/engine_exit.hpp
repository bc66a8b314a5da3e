// Supervision of a running engine process: the watcher that notices its end, and the handling
// of that end.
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

// The engine process has ended: the launch's fields are cleared and waiting requests are answered.
void on_engine_exit(Engine& engine, const std::string& status);

}  // namespace tumblora
