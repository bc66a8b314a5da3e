#include "engine/engine_exit.hpp"

#include "engine/engine_channels.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_requests.hpp"

namespace tumblora {

void on_engine_exit(Engine& engine, const std::string& status) {
  std::shared_ptr<LineWriter> writer;
  std::shared_ptr<KillSignal> signal;
  std::string detail;
  {
    std::lock_guard guard(engine.lock);
    engine.running = false;
    writer = std::move(engine.line_writer);
    signal = std::move(engine.kill_signal);
    detail = engine.last_error_detail.value_or("The engine exited (" + status + ").");
    engine.last_error_detail.reset();
  }
  // The writer and the signal are dropped here, outside the lock.
  writer.reset();
  signal.reset();
  if (engine.stopping.load()) return;
  write_engine_log(engine, detail);
  fail_pending_requests(engine, kEngineRestartingText);
}

}  // namespace tumblora
