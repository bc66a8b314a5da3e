// The stand-in engine's own small window on an X11 display, as the real engine opens one.
#pragma once

#include <cstdint>
#include <optional>

namespace tumblora::standin {

// Opens and maps a small window on $DISPLAY and keeps reading its events on a thread of its own;
// its id, or nothing without a display.
std::optional<uint64_t> open_engine_window();

}  // namespace tumblora::standin
