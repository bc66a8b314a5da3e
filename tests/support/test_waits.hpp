// Waiting helpers shared by the tests: running a task on the shared runtime, polling for a
// condition, and environment variables set for one test's lifetime.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/runtime.hpp"

namespace tumblora::testing {

using namespace std::chrono_literals;

// Runs a task on the shared runtime and waits for its result.
template <class T>
T run_task(asio::awaitable<T> task) {
  return asio::co_spawn(Runtime::shared().io(), std::move(task), asio::use_future).get();
}

// Polls until the condition holds; false when it never did within the limit.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s);

// Sets or unsets environment variables, restoring them when it goes.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// Whether a process of this id exists (a zombie counts until it is reaped).
bool process_alive(int64_t pid);

}  // namespace tumblora::testing
