// Holding the engine until the application is ready to drive it. The engine may be launched while
// set-up still runs, for a faster start; until set-up has succeeded its connection stops right
// after the hello: no request goes out and no message is read, so nothing the engine reports can
// set off the welcome or any other work of a start that may yet fail.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/engine.hpp"

namespace tumblora {

class ConnectionHold {
 public:
  // Any thread. Every connection waiting in `wait_released` goes on.
  void release();

  // On the engine lane: returns once the hold has been released.
  boost::asio::awaitable<void> wait_released();

 private:
  struct Waiter;
  std::mutex lock_;
  bool released_ = false;
  std::vector<std::shared_ptr<Waiter>> waiters_;
};

// From now on, connected engines wait after their hello until `release_engine_connections`.
void hold_engine_connections(Engine& engine);

// Lets held and later connections go on. Nothing happens without a hold.
void release_engine_connections(Engine& engine);

// Set-up has failed: no engine may run on. Marks the engine as being stopped (no report, no
// restart, no further launch) and kills the launched process at once.
void abandon_engine(Engine& engine);

// On the engine lane: returns at once without a hold, else when it is released.
boost::asio::awaitable<void> wait_until_engine_released(const Engine& engine);

}  // namespace tumblora
