#include "content/flush_behind.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "support/thread_name.hpp"

namespace tumblora {

namespace {

// How much written data gathers before the kernel is asked to start writing it: enough for large
// requests to the disk, little enough that the flushes find it under way.
constexpr uint64_t kWritebackBytes = 1 << 20;

}  // namespace

FlushBehind::FlushBehind(int fd, uint64_t step) : fd_(fd), step_(std::max<uint64_t>(step, 1)) {
  try {
    worker_ = std::thread([this] {
      name_this_thread("flush-behind");
      run();
    });
  } catch (const std::system_error&) {
    // Without the thread the file is still flushed at the end, only not sooner.
  }
}

FlushBehind::~FlushBehind() {
  finish();
}

int FlushBehind::written(uint64_t total) {
  start_writeback(total);
  {
    std::lock_guard guard(mutex_);
    written_ = total;
    if (failure_ || written_ - flushed_ < step_) return failure_;
  }
  wake_.notify_one();
  return 0;
}

void FlushBehind::start_writeback(uint64_t total) {
  if (!writeback_ || total - writeback_from_ < kWritebackBytes) return;
  // Only starts the writing: it neither waits nor collects a write error, so the flushes still
  // see every error. A file that does not take it is flushed all the same.
  if (::sync_file_range(fd_, static_cast<off_t>(writeback_from_),
                        static_cast<off_t>(total - writeback_from_), SYNC_FILE_RANGE_WRITE) != 0) {
    if (errno != EINTR) writeback_ = false;
    return;
  }
  writeback_from_ = total;
}

void FlushBehind::stop() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
}

int FlushBehind::finish() {
  stop();
  if (worker_.joinable()) worker_.join();
  std::lock_guard guard(mutex_);
  return failure_;
}

void FlushBehind::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || written_ - flushed_ >= step_; });
    if (stopping_) return;
    const uint64_t flushing = written_;
    lock.unlock();
    const int code = ::fdatasync(fd_) == 0 ? 0 : errno;
    lock.lock();
    if (code == EINTR) continue;
    // A file that cannot be flushed (EINVAL) is left to the flush at the end, which allows it.
    if (code == EINVAL) return;
    if (code) {
      failure_ = code;
      return;
    }
    flushed_ = flushing;
  }
}

}  // namespace tumblora
