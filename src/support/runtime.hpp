// The async runtime: one io_context driven by one thread per logical processor for tasks, and a
// separate pool for blocking work (files, hashing). Started on first use, lives until exit.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <functional>
#include <thread>
#include <vector>
#include <type_traits>

namespace tumblora {

namespace asio = boost::asio;

class Runtime {
 public:
  static Runtime& shared();

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() { return blocking_; }

  // Starts a task on the runtime; exceptions escaping it are written to standard error.
  void spawn(asio::awaitable<void> task);

  // Stops the worker threads; used at exit and by tests that own a runtime.
  void shutdown();

  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
};

// Runs a blocking function on the blocking pool and resumes the caller with its result.
template <class Function>
asio::awaitable<std::invoke_result_t<Function>> run_blocking(Function function) {
  using Result = std::invoke_result_t<Function>;
  auto body = [function = std::move(function)]() mutable -> asio::awaitable<Result> {
    co_return function();
  };
  auto& pool = Runtime::shared().blocking_pool();
  co_return co_await asio::co_spawn(pool, std::move(body), asio::use_awaitable);
}

}  // namespace tumblora
