/*
 * Polls conditions, restores environment variables and probes processes for the tests.
 * ScopedEnvironment saves a variable before its first change and puts it back in the destructor.
 */
#include "support/test_waits.hpp"

#include <signal.h>

#include <cstdlib>
#include <thread>

namespace tumblora::testing {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    // Looked at only after the condition failed, so even a zero limit tests it once. A condition
    // that blocks is not cut short.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void ScopedEnvironment::remember(const std::string& name) {
  // Only the first value counts: a second set() must not save the first one's value as the
  // original.
  if (saved_.contains(name)) return;
  const char* value = std::getenv(name.c_str());
  saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

bool process_alive(int64_t pid) {
  // Signal 0 delivers nothing and only checks that the process could be signalled.
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

}  // namespace tumblora::testing
