// What one thread has used so far, as the kernel's scheduler counts it: its time on a processor
// and how many times it was put on one (about the times it woke). Read from
// /proc/<process>/task/<thread>/schedstat; a thread that cannot be read counts as unused.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace tumblora::bench {

struct ThreadUse {
  double cpu_micros = 0;
  double runs = 0;

  ThreadUse operator-(const ThreadUse& earlier) const {
    return {cpu_micros - earlier.cpu_micros, runs - earlier.runs};
  }
  ThreadUse& operator+=(const ThreadUse& more) {
    cpu_micros += more.cpu_micros;
    runs += more.runs;
    return *this;
  }
};

inline ThreadUse thread_use(pid_t process, pid_t thread) {
  if (process <= 0 || thread <= 0) return {};
  std::ifstream file("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) +
                     "/schedstat");
  double cpu_nanos = 0, waited_nanos = 0, runs = 0;
  if (!(file >> cpu_nanos >> waited_nanos >> runs)) return {};
  return {cpu_nanos / 1000.0, runs};
}

}  // namespace tumblora::bench
