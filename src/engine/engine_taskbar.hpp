// Keeping the engine's own window off the taskbar.
#pragma once

#include <sys/types.h>

#include <boost/asio/awaitable.hpp>
#include <cstdint>

#include "engine/engine.hpp"
#include "platform/x11_taskbar.hpp"
#include "support/runtime.hpp"

namespace tumblora {

inline constexpr const char* kTaskbarHidingFailedText = "Could not hide the engine taskbar entry.";

// Hides the window named by the engine's hello from the taskbar, trying three times over its
// first seconds. A try that finds no such window, or one that the engine's process does not own,
// writes one line to the engine log and ends the tries. Without an X11 display it does nothing.
asio::awaitable<void> hide_taskbar_entry_task(EnginePtr engine, int64_t window);

// One try; it blocks, so it runs on the blocking pool.
platform::TaskbarHiding hide_taskbar_entry_once(int64_t window, pid_t engine_pid);

}  // namespace tumblora
