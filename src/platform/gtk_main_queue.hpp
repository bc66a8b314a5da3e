// Tasks handed to the main thread from any thread, run on the GLib main loop strictly in the order
// they were queued.
#pragma once

#include <deque>
#include <mutex>

#include "support/main_thread.hpp"

namespace tumblora::platform {

class MainQueue {
 public:
  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;
  ~MainQueue();

  void post(MainTask task);

 private:
  static int drain(void* data);

  std::mutex lock_;
  std::deque<MainTask> tasks_;
  bool scheduled_ = false;
};

}  // namespace tumblora::platform
