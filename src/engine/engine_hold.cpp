/*
 * Keeps connected engines waiting until set-up lets them go. The engine holds a shared
 * ConnectionHold; a connection takes its own reference and waits on a timer, and release cancels
 * those timers on the engine lane. Abandoning goes the other way and kills the engine through its
 * stop flag and kill signal.
 */
#include "engine/engine_hold.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "engine/engine_failure.hpp"
#include "engine/engine_lane.hpp"

namespace tumblora {

// A waiting connection: a timer that never expires by itself, cancelled on release.
struct ConnectionHold::Waiter {
  explicit Waiter(const asio::any_io_executor& lane)
      : timer(lane, asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
};

void ConnectionHold::release() {
  std::vector<std::shared_ptr<Waiter>> waiting;
  {
    std::lock_guard guard(lock_);
    // Flag and list change under one lock, so a connection either sees the release or is in the
    // list taken here.
    released_ = true;
    waiting.swap(waiters_);
  }
  // The timers belong to the lane: they are cancelled there, after their waits have begun.
  for (auto& waiter : waiting) {
    // The waiter runs on the lane from joining the list to starting its wait, so a posted cancel
    // comes after both. A cancel before the wait began would have no effect and leave it waiting
    // forever.
    asio::post(engine_lane(), [waiter] { waiter->timer.cancel(); });
  }
}

asio::awaitable<void> ConnectionHold::wait_released() {
  std::shared_ptr<Waiter> waiter;
  {
    std::lock_guard guard(lock_);
    if (released_) co_return;
    waiter = std::make_shared<Waiter>(engine_lane().get_executor());
    waiters_.push_back(waiter);
  }
  // Ends when `release` cancels the timer.
  co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

void hold_engine_connections(Engine& engine) {
  auto hold = std::make_shared<ConnectionHold>();
  std::lock_guard guard(engine.lock);
  engine.connection_hold = std::move(hold);
}

void release_engine_connections(Engine& engine) {
  std::shared_ptr<ConnectionHold> hold;
  {
    std::lock_guard guard(engine.lock);
    // With the field emptied, later connections find no hold and go straight on.
    hold = std::move(engine.connection_hold);
  }
  if (hold) hold->release();
}

void abandon_engine(Engine& engine) {
  // Set before the kill, so that the exit handler sees it and does not restart.
  engine.stopping.store(true);
  kill_engine(engine);
}

asio::awaitable<void> wait_until_engine_released(const Engine& engine) {
  std::shared_ptr<ConnectionHold> hold;
  {
    std::lock_guard guard(engine.lock);
    hold = engine.connection_hold;
  }
  if (hold) co_await hold->wait_released();
}

}  // namespace tumblora
