/*
 * Turns the end of an engine process into a relaunch, the error state or, while stopping, nothing
 * more. The exit handler clears the launch's fields under the engine lock, then tries to claim the
 * automatic restart. A granted claim fails the waiting requests and spawns a new launch; a refused
 * one goes to fail_engine.
 */
#include "engine/engine_exit.hpp"

#include "engine/engine_channels.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "support/timings.hpp"

namespace tumblora {

namespace {

// Claims the automatic restart unless the last one was less than the restart window ago.
bool claim_automatic_restart(Engine& engine) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(engine.lock);
  if (engine.last_auto_restart &&
      now - *engine.last_auto_restart < timings().engine_restart_window) {
    return false;
  }
  // A refused claim leaves the time alone: with a 60 s window, exits at 0, 40 and 70 s give
  // restart, refusal, restart.
  engine.last_auto_restart = now;
  return true;
}

}  // namespace

void on_engine_exit(const EnginePtr& engine, const std::string& status) {
  std::shared_ptr<LineWriter> writer;
  std::shared_ptr<KillSignal> signal;
  std::string detail;
  {
    std::lock_guard guard(engine->lock);
    // Must come before the restart, since start_engine does nothing while this is true.
    engine->running = false;
    writer = std::move(engine->line_writer);
    signal = std::move(engine->kill_signal);
    // A cause recorded before the kill, such as the connect time-out, wins over the bare exit
    // status.
    detail = engine->last_error_detail.value_or("The engine exited (" + status + ").");
    engine->last_error_detail.reset();
  }
  // The writer and the signal are dropped here, outside the lock.
  writer.reset();
  signal.reset();
  if (engine->stopping.load()) return;

  if (!claim_automatic_restart(*engine)) {
    fail_engine(*engine, kEngineStoppedText, detail);
    return;
  }
  {
    std::lock_guard guard(engine->lock);
    engine->thumbnail_urls.clear();
  }
  fail_pending_requests(*engine, kEngineRestartingText);
  write_engine_log(*engine, detail + " Restarting automatically.");
  Runtime::shared().spawn(restart_engine_task(engine));
}

asio::awaitable<void> restart_engine_task(EnginePtr engine) {
  co_await start_engine(std::move(engine));
}

}  // namespace tumblora
