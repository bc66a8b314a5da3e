// Keeping the engine's own window off the taskbar.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>

#include "engine/engine.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// Hides the window named by the engine's hello from the taskbar, retrying over its first seconds.
asio::awaitable<void> hide_taskbar_entry_task(EnginePtr engine, int64_t window);

}  // namespace tumblora
