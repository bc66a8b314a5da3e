// The small one-way channels of the engine bridge: the kill signal of one launch, the reply slot
// of one request, and the queue of outgoing lines of one connection.
#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/runtime.hpp"

namespace tumblora {

class EngineProcess;

// Fired once to have one launch's engine process terminated. Dropping the signal without firing
// it counts as firing. Firing never blocks; once the process has been reaped it does nothing.
class KillSignal {
 public:
  explicit KillSignal(std::weak_ptr<EngineProcess> process) : process_(std::move(process)) {}
  ~KillSignal() { fire(); }
  KillSignal(const KillSignal&) = delete;
  KillSignal& operator=(const KillSignal&) = delete;

  void fire() noexcept;

 private:
  std::atomic<bool> fired_{false};
  std::weak_ptr<EngineProcess> process_;
};

// One request's wait for its reply. Holds at most one value; a value delivered before the
// requester starts waiting stays until it does. Must not be delivered to while holding a lock:
// on a runtime thread the waiting request resumes inside `deliver`.
class ReplySlot : public std::enable_shared_from_this<ReplySlot> {
 public:
  // Hands a reply to the waiting request; false when it has stopped waiting or has one already.
  bool deliver(Json reply);

  // Waits at most `limit` for the reply; nothing on time-out.
  static asio::awaitable<std::optional<Json>> wait(std::shared_ptr<ReplySlot> slot,
                                                   std::chrono::milliseconds limit);

  // Calls `done` once with the reply, or with nothing when `limit` passes first. Never blocks and
  // wakes no thread: `done` runs on the thread that delivers the reply (or on the engine lane when
  // the limit passes), right there, so it must be quick and must not wait for that thread.
  static void when_replied(std::shared_ptr<ReplySlot> slot, std::chrono::milliseconds limit,
                           std::function<void(std::optional<Json>)> done);

  // Ends the wait with nothing, as when its limit passes; does nothing once a reply came.
  void time_out();

 private:
  // The suspended request, whatever its completion handler's type.
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void resume(std::optional<Json> reply) = 0;
  };
  template <class Handler>
  struct WaiterFor;
  struct CallbackWaiter;

  template <class Handler>
  void start_waiting(Handler handler);
  // Installs the waiter, or gives it back with the reply already there (or nothing once closed).
  std::unique_ptr<Waiter> install(std::unique_ptr<Waiter> waiter, std::optional<Json>& ready);

  std::mutex lock_;
  std::optional<Json> reply_;
  std::unique_ptr<Waiter> waiter_;
  bool closed_ = false;
};

// The unbounded queue of complete lines of one connection. Any thread puts lines in (never
// blocking). Whoever flushes while the writer task is idle sends the queued lines straight away
// (a non-blocking send, in queue order); whatever the socket does not take at once is left to the
// writer task on the engine lane.
class LineQueue : public std::enable_shared_from_this<LineQueue> {
 public:
  LineQueue(asio::any_io_executor lane, int socket) : lane_(lane), wake_(lane), socket_(socket) {}

  // Queues a line without sending it; false once the writer task has stopped.
  bool push(std::string line);

  // Sends what is queued, or leaves it to the writer task. Call without holding other locks.
  void flush();

  // Called when the last sending side is gone: the writer ends after the queued lines.
  void close_sending();

  // Writer side, on the lane: the lines queued so far, waiting while there are none. False when
  // the sending side is gone and nothing is left. Each batch ends with `batch_written`.
  asio::awaitable<bool> next_batch(std::vector<std::string>& lines);
  void batch_written();

  // Writer side: later pushes fail and nothing more is sent.
  void close_receiving();

 private:
  void wake_writer();

  std::mutex lock_;
  std::vector<std::string> lines_;
  bool sending_closed_ = false;
  bool receiving_closed_ = false;
  bool writer_waiting_ = false;
  bool writer_busy_ = false;
  asio::any_io_executor lane_;
  asio::steady_timer wake_;  // touched only on the lane
  int socket_;
};

// The sending side of a connection's queue, held in `Engine::line_writer`. Dropping the last
// reference closes the queue.
class LineWriter {
 public:
  explicit LineWriter(std::shared_ptr<LineQueue> queue) : queue_(std::move(queue)) {}
  ~LineWriter() { queue_->close_sending(); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues the line; `flush` sends it.
  bool send(std::string line) { return queue_->push(std::move(line)); }
  void flush() { queue_->flush(); }
  const LineQueue* queue() const { return queue_.get(); }

 private:
  std::shared_ptr<LineQueue> queue_;
};

}  // namespace tumblora
