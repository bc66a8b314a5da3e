#include "platform/gtk_main_queue.hpp"

#include <glib.h>

namespace tumblora::platform {

MainQueue::~MainQueue() {
  while (g_idle_remove_by_data(this)) {
  }
}

void MainQueue::post(MainTask task) {
  bool schedule = false;
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
    schedule = !scheduled_;
    scheduled_ = true;
  }
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* data) {
  auto* queue = static_cast<MainQueue*>(data);
  std::deque<MainTask> batch;
  {
    std::lock_guard guard(queue->lock_);
    batch.swap(queue->tasks_);
    if (batch.empty()) {
      queue->scheduled_ = false;
      return G_SOURCE_REMOVE;
    }
  }
  for (auto& task : batch) task();
  return G_SOURCE_CONTINUE;  // runs again and stops once nothing new has arrived
}

}  // namespace tumblora::platform
