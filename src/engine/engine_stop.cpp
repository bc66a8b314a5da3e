#include "engine/engine_stop.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "engine/engine_channels.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "support/timings.hpp"

namespace tumblora {

namespace {

// The quit request runs as a task of its own, so that the stop can give up on it after its own
// limit while the request itself waits on.
asio::awaitable<void> send_quit_request(EnginePtr engine, std::shared_ptr<ReplySlot> outcome) {
  Json quit{{"kind", "quit"}};
  Json reply = co_await request_engine(std::move(engine), std::move(quit));
  outcome->deliver(std::move(reply));
}

bool engine_running(const Engine& engine) {
  std::lock_guard guard(engine.lock);
  return engine.running;
}

}  // namespace

asio::awaitable<void> stop_engine(EnginePtr engine) {
  engine->stopping.store(true);
  auto outcome = std::make_shared<ReplySlot>();
  Runtime::shared().spawn(send_quit_request(engine, outcome));
  co_await ReplySlot::wait(outcome, timings().engine_quit_wait);

  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (int check = 0; check < timings().engine_exit_checks; ++check) {
    if (!engine_running(*engine)) co_return;
    pause.expires_after(timings().engine_exit_check_interval);
    co_await pause.async_wait(asio::use_awaitable);
  }
  kill_engine(*engine);
}

asio::awaitable<void> resume_engine(EnginePtr engine) {
  // The killed process's end is handled while stopping is still set, so it is neither reported
  // nor restarted; a process that outlives these checks is left to the watcher.
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (int check = 0; check < 5 * timings().engine_exit_checks && engine_running(*engine);
       ++check) {
    pause.expires_after(timings().engine_exit_check_interval);
    co_await pause.async_wait(asio::use_awaitable);
  }
  engine->stopping.store(false);
  co_await start_engine(engine);
}

}  // namespace tumblora
