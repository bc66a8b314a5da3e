// Hands filled buffers, in order, to one worker thread that consumes them (writes them to a file,
// hashes them) while the caller fills the next. A fixed number of buffers bounds the memory: a
// caller that runs ahead waits for the worker to give one back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace tumblora {

class WriteBehindQueue {
 public:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t used = 0;
  };

  // Runs on the worker for each buffer's used bytes, in the order given; 0 when done, otherwise
  // an errno code, which stops the worker and every later hand-over.
  using Consume = std::function<int(std::string_view)>;

  WriteBehindQueue(size_t buffer_count, size_t buffer_bytes, Consume consume);
  // Drops what is still queued and joins the worker: nothing is consumed after this returns.
  ~WriteBehindQueue();
  WriteBehindQueue(const WriteBehindQueue&) = delete;
  WriteBehindQueue& operator=(const WriteBehindQueue&) = delete;

  size_t buffer_bytes() const { return buffer_bytes_; }

  // An empty buffer to fill first.
  Buffer first_buffer();

  // Queues `full` and gives back an empty buffer, waiting while the worker holds every other one.
  // Nothing once the worker has failed; finish() then gives its code.
  std::optional<Buffer> exchange(Buffer full);

  // Queues `last`, waits until the worker has consumed everything and ends it. The failure code,
  // or 0. Call once.
  int finish(Buffer last);

 private:
  void run();
  Buffer new_buffer() const;

  const size_t buffer_count_;
  const size_t buffer_bytes_;
  const Consume consume_;
  std::mutex mutex_;
  std::condition_variable work_;  // the worker waits for a queued buffer or the end
  std::condition_variable room_;  // the caller waits for a spare buffer or a failure
  std::deque<Buffer> queued_;
  std::vector<Buffer> spare_;
  size_t made_ = 0;
  int failure_ = 0;
  bool closing_ = false;
  bool abandoned_ = false;
  std::thread worker_;  // last: started once everything it reads exists
};

}  // namespace tumblora
