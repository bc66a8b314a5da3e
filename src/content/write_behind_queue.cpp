/*
 * Circulates a bounded set of buffers between one filling caller and one worker thread. The caller
 * starts with first_buffer, trades each full buffer through exchange and ends with finish, while
 * run consumes the queue and returns buffers as spares. One mutex guards the queue, the spares and
 * the flags, and a failure code stops both sides.
 */
#include "content/write_behind_queue.hpp"

#include <system_error>
#include <utility>

#include "support/thread_name.hpp"

namespace tumblora {

// At least two buffers, so that the caller can fill one while the worker consumes the other.
WriteBehindQueue::WriteBehindQueue(size_t buffer_count, size_t buffer_bytes, Consume consume)
    : buffer_count_(buffer_count < 2 ? 2 : buffer_count),
      buffer_bytes_(buffer_bytes),
      consume_(std::move(consume)) {
  try {
    worker_ = std::thread([this] {
      name_this_thread("write-behind");
      run();
    });
  } catch (const std::system_error& error) {
    // With no worker the queue starts out failed: exchange gives nothing at once and finish
    // returns this code.
    failure_ = error.code().value();
  }
}

WriteBehindQueue::~WriteBehindQueue() {
  {
    std::lock_guard guard(mutex_);
    abandoned_ = true;
  }
  work_.notify_one();
  if (worker_.joinable()) worker_.join();
}

WriteBehindQueue::Buffer WriteBehindQueue::new_buffer() const {
  return Buffer{std::make_unique_for_overwrite<char[]>(buffer_bytes_), 0};
}

WriteBehindQueue::Buffer WriteBehindQueue::first_buffer() {
  std::lock_guard guard(mutex_);
  ++made_;
  return new_buffer();
}

std::optional<WriteBehindQueue::Buffer> WriteBehindQueue::exchange(Buffer full) {
  std::unique_lock lock(mutex_);
  if (failure_) return std::nullopt;
  queued_.push_back(std::move(full));
  work_.notify_one();
  if (spare_.empty() && made_ < buffer_count_) {
    ++made_;
    return new_buffer();
  }
  // A failure must end the wait too, since a failed worker gives no buffer back.
  room_.wait(lock, [this] { return !spare_.empty() || failure_; });
  if (failure_) return std::nullopt;
  Buffer empty = std::move(spare_.back());
  spare_.pop_back();
  empty.used = 0;
  return empty;
}

int WriteBehindQueue::finish(Buffer last) {
  {
    std::lock_guard guard(mutex_);
    if (last.used > 0) queued_.push_back(std::move(last));
    closing_ = true;
  }
  work_.notify_one();
  if (worker_.joinable()) worker_.join();
  std::lock_guard guard(mutex_);
  return failure_;
}

void WriteBehindQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return abandoned_ || closing_ || !queued_.empty(); });
    // Abandoning drops what is queued, but closing ends the loop only once the queue is empty.
    if (abandoned_ || queued_.empty()) return;
    Buffer buffer = std::move(queued_.front());
    queued_.pop_front();
    lock.unlock();
    // Consumed without the lock, so the caller can queue or take buffers during a slow write.
    const int code = consume_(std::string_view(buffer.bytes.get(), buffer.used));
    lock.lock();
    if (code) {
      failure_ = code;
      room_.notify_all();
      return;
    }
    spare_.push_back(std::move(buffer));
    room_.notify_one();
  }
}

}  // namespace tumblora
