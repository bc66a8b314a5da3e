#include "support/runtime.hpp"

#include <algorithm>
#include <exception>
#include <iostream>

#include "support/thread_name.hpp"

namespace tumblora {

namespace {

unsigned worker_count() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

Runtime& Runtime::shared() {
  // Never destroyed: tasks may still hold the executor while static destructors run at exit.
  static Runtime* runtime = [] {
    const ThreadNameScope naming("runtime");  // taken by the workers and the blocking pool
    return new Runtime();
  }();
  return *runtime;
}

Runtime::Runtime()
    : work_(asio::make_work_guard(io_)), blocking_(std::max(2u, worker_count())) {
  const unsigned count = worker_count();
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    workers_.emplace_back([this] { io_.run(); });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(asio::awaitable<void> task) {
  asio::co_spawn(io_, std::move(task), [](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::cerr << "[runtime] task failed: " << e.what() << std::endl;
    }
  });
}

void Runtime::shutdown() {
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
  blocking_.stop();
  blocking_.join();
}

}  // namespace tumblora
