// Gets a file that is being written onto the disk while the writing goes on, so that the flush at
// the end finds little left: the kernel is asked to start writing each stretch soon after it is
// written, and a thread of its own flushes the file each time a step more has been written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tumblora {

class FlushBehind {
 public:
  // For the file `fd`, which must stay open until finish() has returned or the object is gone.
  FlushBehind(int fd, uint64_t step);
  // Waits for a flush under way.
  ~FlushBehind();
  FlushBehind(const FlushBehind&) = delete;
  FlushBehind& operator=(const FlushBehind&) = delete;

  // The writer (one thread) has written `total` bytes to the file so far. 0, or the errno code of
  // a flush that failed.
  int written(uint64_t total);

  // Starts no more flushes; one under way goes on.
  void stop();

  // Waits for a flush under way and ends the thread. 0, or the errno code of a flush that failed:
  // the file's own flush may no longer see that failure.
  int finish();

 private:
  void start_writeback(uint64_t total);
  void run();

  const int fd_;
  const uint64_t step_;
  // The writer's: where the next write-back starts, and whether the file takes the request.
  uint64_t writeback_from_ = 0;
  bool writeback_ = true;
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t written_ = 0;
  uint64_t flushed_ = 0;
  int failure_ = 0;
  bool stopping_ = false;
  std::thread worker_;  // last: started once everything it reads exists
};

}  // namespace tumblora
