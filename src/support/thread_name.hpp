// Thread names as tools show them (top -H, gdb, /proc/<pid>/task/*/comm). A new thread takes the
// name of the thread that starts it, so threads started on demand name themselves.
#pragma once

#include <string>

namespace tumblora {

// Names the calling thread; Linux keeps the first 15 bytes.
void name_this_thread(const char* name);

// Names the calling thread for as long as it lives, then gives back its former name: threads
// started meanwhile keep this one.
class ThreadNameScope {
 public:
  explicit ThreadNameScope(const char* name);
  ~ThreadNameScope();
  ThreadNameScope(const ThreadNameScope&) = delete;
  ThreadNameScope& operator=(const ThreadNameScope&) = delete;

 private:
  std::string former_;
};

}  // namespace tumblora
