#include "engine/engine_lane.hpp"

#include <iostream>
#include <thread>

#include "support/runtime.hpp"
#include "support/thread_name.hpp"

namespace tumblora {

asio::io_context& engine_lane() {
  // Never destroyed, like the runtime: tasks may hold its executor while the program exits.
  static asio::io_context* lane = [] {
    auto* io = new asio::io_context(1);
    std::thread([io] {
      name_this_thread("engine-lane");
      auto work = asio::make_work_guard(*io);
      // A failure escaping a handler must not end the lane: every later engine would go unheard.
      for (;;) {
        try {
          io->run();
          return;
        } catch (const std::exception& e) {
          std::cerr << "[engine] lane task failed: " << e.what() << std::endl;
        }
      }
    }).detach();
    return io;
  }();
  return *lane;
}

bool on_engine_lane() {
  return engine_lane().get_executor().running_in_this_thread();
}

bool may_resume_here(const asio::any_io_executor& executor) {
  const auto* plain = executor.target<asio::io_context::executor_type>();
  if (!plain || &plain->context() != &Runtime::shared().io()) return false;
  return on_engine_lane() || plain->running_in_this_thread();
}

}  // namespace tumblora
