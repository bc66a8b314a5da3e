// The start-up task, one pass: launches the engine, refreshes the remote catalogue, then brings
// the installed toys up to date and downloads the toys the engine waits for.
#pragma once

#include "engine/engine.hpp"
#include "lib/app_handle.hpp"
#include "support/runtime.hpp"

namespace tumblora {

asio::awaitable<void> startup_task(AppHandle app, EnginePtr engine);

}  // namespace tumblora
