#include "engine/engine_taskbar.hpp"

namespace tumblora {

// Nothing to do yet: the window handling lands with the engine's supervision.
asio::awaitable<void> hide_taskbar_entry_task(EnginePtr, int64_t) {
  co_return;
}

}  // namespace tumblora
