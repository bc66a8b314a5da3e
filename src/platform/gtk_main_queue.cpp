#include "platform/gtk_main_queue.hpp"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace tumblora::platform {

MainQueue::MainQueue() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_fd_ < 0) {
    throw std::runtime_error(std::string("cannot make the main loop's wake-up: ") +
                             std::strerror(errno));
  }
  source_ = g_unix_fd_source_new(wake_fd_, G_IO_IN);
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_set_callback(source_, G_SOURCE_FUNC(&MainQueue::drain), this, nullptr);
  g_source_attach(source_, nullptr);
}

MainQueue::~MainQueue() {
  g_source_destroy(source_);
  g_source_unref(source_);
  ::close(wake_fd_);
}

void MainQueue::post(MainTask task) {
  bool signal = false;
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
    signal = !std::exchange(signalled_, true);
  }
  if (!signal) return;
  const uint64_t one = 1;
  // An eventfd only refuses a write when its count would overflow, which one write per batch
  // never reaches.
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

gboolean MainQueue::drain(gint fd, GIOCondition, gpointer data) {
  auto* queue = static_cast<MainQueue*>(data);
  uint64_t count = 0;
  // Reset before the tasks are taken: a task queued after this either comes with this batch or
  // writes again.
  while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
  }
  std::deque<MainTask> batch;
  {
    std::lock_guard guard(queue->lock_);
    batch.swap(queue->tasks_);
    queue->signalled_ = false;
  }
  for (auto& task : batch) task();
  return G_SOURCE_CONTINUE;
}

}  // namespace tumblora::platform
