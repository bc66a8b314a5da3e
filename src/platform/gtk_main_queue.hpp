// Tasks handed to the main thread from any thread, run on the GLib main loop strictly in the order
// they were queued.
#pragma once

#include <glib.h>

#include <deque>
#include <mutex>

#include "support/main_thread.hpp"

namespace tumblora::platform {

// The loop watches a wake-up descriptor of the queue's own, so posting takes no lock of the main
// context and makes no source: a thread handing over an answer only queues it and, when the queue
// was idle, writes to the descriptor.
class MainQueue {
 public:
  MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;
  ~MainQueue();

  void post(MainTask task);

 private:
  static gboolean drain(gint fd, GIOCondition condition, gpointer data);

  std::mutex lock_;
  std::deque<MainTask> tasks_;
  bool signalled_ = false;  // the descriptor was written since the loop last took the tasks
  int wake_fd_ = -1;
  GSource* source_ = nullptr;
};

}  // namespace tumblora::platform
