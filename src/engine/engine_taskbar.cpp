/*
 * Tries to hide an engine window from the taskbar, once for each entry of engine_taskbar_waits.
 * Each attempt goes through run_blocking, so the coroutine is suspended meanwhile.
 */
#include "engine/engine_taskbar.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <mutex>

#include "engine/engine_failure.hpp"
#include "support/timings.hpp"

namespace tumblora {

using platform::TaskbarHiding;

TaskbarHiding hide_taskbar_entry_once(int64_t window, pid_t engine_pid) {
  return platform::hide_x11_window_from_taskbar(window, engine_pid,
                                                timings().engine_taskbar_state_limit);
}

asio::awaitable<void> hide_taskbar_entry_task(EnginePtr engine, int64_t window) {
  pid_t engine_pid = 0;
  {
    std::lock_guard guard(engine->lock);
    // Read once under the lock: later attempts keep this pid even if the engine is restarted in
    // between.
    engine_pid = engine->engine_pid;
  }
  const auto waits = timings().engine_taskbar_waits;
  const auto executor = co_await asio::this_coro::executor;
  // Waits add up, so 0, 200 and 500 would put the third try at least 700 after the start. Success
  // does not end the loop; only no_display, silently, or failed, with a log line, does.
  for (const auto wait : waits) {
    if (wait.count() > 0) {
      asio::steady_timer timer(executor, wait);
      co_await timer.async_wait(asio::use_awaitable);
    }
    TaskbarHiding outcome = TaskbarHiding::failed;
    try {
      auto try_once = [window, engine_pid] { return hide_taskbar_entry_once(window, engine_pid); };
      outcome = co_await run_blocking(std::move(try_once));
    } catch (...) {
      outcome = TaskbarHiding::failed;
    }
    if (outcome == TaskbarHiding::no_display) co_return;
    if (outcome == TaskbarHiding::failed) {
      write_engine_log(*engine, kTaskbarHidingFailedText);
      co_return;
    }
  }
}

}  // namespace tumblora
