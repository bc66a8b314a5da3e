// The start-up task, one pass: launches the engine, refreshes the remote catalogue, then brings
// the installed toys up to date and downloads the toys the engine waits for.
#pragma once

#include <future>

#include "engine/engine.hpp"
#include "foundation/app_handle.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// With `setup_done` given, the task may start before set-up has ended: it launches the engine,
// then waits for the future before the rest.
asio::awaitable<void> startup_task(AppHandle app, EnginePtr engine,
                                   std::shared_future<void> setup_done = {});

}  // namespace tumblora
