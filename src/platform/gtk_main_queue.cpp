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
  batch.clear();  // what the tasks held is let go here, before the queue may be found empty
  // Stops at once when the batch left nothing behind; another turn of the loop just to find the
  // queue empty would cost every answer that turn.
  std::lock_guard guard(queue->lock_);
  if (!queue->tasks_.empty()) return G_SOURCE_CONTINUE;
  queue->scheduled_ = false;
  return G_SOURCE_REMOVE;
}

}  // namespace tumblora::platform
