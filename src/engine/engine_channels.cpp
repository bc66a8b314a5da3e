#include "engine/engine_channels.hpp"

#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <queue>

#include "engine/engine_lane.hpp"
#include "engine/engine_process.hpp"

namespace tumblora {

void KillSignal::fire() noexcept {
  if (fired_.exchange(true)) return;
  if (auto process = process_.lock()) process->terminate();
}

template <class Handler>
struct ReplySlot::WaiterFor : ReplySlot::Waiter {
  explicit WaiterFor(Handler handler) : handler(std::move(handler)) {}
  void resume(std::optional<Json> reply) override {
    // Resumes the request right here when that is as good as any runtime thread (the reader
    // delivering a reply), so no other thread has to be woken for it.
    const auto executor = asio::get_associated_executor(handler);
    if (may_resume_here(executor)) {
      std::move(handler)(std::move(reply));
      return;
    }
    asio::post(executor, [handler = std::move(handler), reply = std::move(reply)]() mutable {
      std::move(handler)(std::move(reply));
    });
  }
  Handler handler;
};

struct ReplySlot::CallbackWaiter : ReplySlot::Waiter {
  explicit CallbackWaiter(std::function<void(std::optional<Json>)> done) : done(std::move(done)) {}
  void resume(std::optional<Json> reply) override { done(std::move(reply)); }
  std::function<void(std::optional<Json>)> done;
};

bool ReplySlot::deliver(Json reply) {
  std::unique_ptr<Waiter> waiter;
  {
    std::lock_guard guard(lock_);
    if (closed_ || reply_) return false;
    if (!waiter_) {
      reply_ = std::move(reply);
      return true;
    }
    waiter = std::move(waiter_);
    closed_ = true;
  }
  waiter->resume(std::move(reply));
  return true;
}

void ReplySlot::time_out() {
  std::unique_ptr<Waiter> waiter;
  {
    std::lock_guard guard(lock_);
    // A reply that came before the request started waiting still counts.
    if (closed_ || reply_) return;
    closed_ = true;
    waiter = std::move(waiter_);
  }
  if (waiter) waiter->resume(std::nullopt);
}

std::unique_ptr<ReplySlot::Waiter> ReplySlot::install(std::unique_ptr<Waiter> waiter,
                                                      std::optional<Json>& ready) {
  std::lock_guard guard(lock_);
  if (reply_ || closed_) {
    ready = std::move(reply_);
    reply_.reset();
    closed_ = true;
    return waiter;
  }
  waiter_ = std::move(waiter);
  return nullptr;
}

namespace {

// The limits of the requests waiting through `when_replied`, all kept on one timer of the engine
// lane. A request only adds its deadline under a lock: no timer is made per request, and the lane
// is woken only when the timer has no earlier deadline to wait for (nothing was waiting, or the
// new limit is shorter than the others). An answered request's deadline stays in the queue until
// the timer next looks; the timer is then set for the earliest request still waiting, so requests
// answered in time cost no wake of their own.
class ReplyDeadlines {
 public:
  using Clock = asio::steady_timer::clock_type;

  // Never destroyed, like the lane its timer belongs to.
  static ReplyDeadlines& shared() {
    static auto* deadlines = new ReplyDeadlines();
    return *deadlines;
  }

  void add(std::weak_ptr<ReplySlot> slot, Clock::time_point deadline) {
    bool arm = false;
    {
      std::lock_guard guard(lock_);
      due_.push(Entry{deadline, std::move(slot)});
      if (!armed_ || deadline < armed_for_) {
        armed_ = true;
        armed_for_ = deadline;
        arm = true;
      }
    }
    if (arm) asio::post(engine_lane(), [this] { arm_timer(); });
  }

 private:
  struct Entry {
    Clock::time_point deadline;
    std::weak_ptr<ReplySlot> slot;
    bool operator>(const Entry& other) const { return deadline > other.deadline; }
  };

  ReplyDeadlines() : timer_(engine_lane()) {}

  // On the lane: waits for the earliest deadline of a request still waiting, or for nothing when
  // none is left.
  void arm_timer() {
    Clock::time_point next;
    {
      std::lock_guard guard(lock_);
      while (!due_.empty() && due_.top().slot.expired()) due_.pop();
      if (due_.empty()) {
        armed_ = false;
        return;
      }
      next = due_.top().deadline;
      armed_for_ = next;
    }
    timer_.expires_at(next);
    timer_.async_wait([this](boost::system::error_code error) {
      if (!error) time_out_due();
    });
  }

  // On the lane: the requests whose limit has passed stop waiting.
  void time_out_due() {
    std::vector<std::shared_ptr<ReplySlot>> due;
    {
      std::lock_guard guard(lock_);
      const auto now = Clock::now();
      while (!due_.empty() && due_.top().deadline <= now) {
        if (auto slot = due_.top().slot.lock()) due.push_back(std::move(slot));
        due_.pop();
      }
    }
    for (const auto& slot : due) slot->time_out();
    arm_timer();
  }

  std::mutex lock_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> due_;
  bool armed_ = false;             // the timer waits, or is about to, for `armed_for_`
  Clock::time_point armed_for_{};  // or earlier
  asio::steady_timer timer_;       // touched only on the lane
};

}  // namespace

void ReplySlot::when_replied(std::shared_ptr<ReplySlot> slot, std::chrono::milliseconds limit,
                             std::function<void(std::optional<Json>)> done) {
  ReplyDeadlines::shared().add(slot, ReplyDeadlines::Clock::now() + limit);
  auto waiter = std::make_unique<CallbackWaiter>(std::move(done));
  std::optional<Json> ready;
  if (auto unused = slot->install(std::move(waiter), ready)) unused->resume(std::move(ready));
}

template <class Handler>
void ReplySlot::start_waiting(Handler handler) {
  std::optional<Json> ready;
  bool finished = false;
  {
    std::lock_guard guard(lock_);
    if (reply_ || closed_) {
      ready = std::move(reply_);
      reply_.reset();
      closed_ = true;
      finished = true;
    } else {
      waiter_ = std::make_unique<WaiterFor<Handler>>(std::move(handler));
    }
  }
  if (finished) {
    const auto executor = asio::get_associated_executor(handler);
    asio::post(executor, [handler = std::move(handler), ready = std::move(ready)]() mutable {
      std::move(handler)(std::move(ready));
    });
  }
}

asio::awaitable<std::optional<Json>> ReplySlot::wait(std::shared_ptr<ReplySlot> slot,
                                                     std::chrono::milliseconds limit) {
  // The limit is kept on the engine lane, where replies arrive: arming and disarming it then
  // wakes no other thread.
  asio::steady_timer timer(engine_lane(), limit);
  auto on_time_out = [slot](boost::system::error_code error) {
    if (!error) slot->time_out();
  };
  timer.async_wait(std::move(on_time_out));
  auto initiation = [slot](auto handler) { slot->start_waiting(std::move(handler)); };
  std::optional<Json> reply =
      co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<Json>)>(
          std::move(initiation), asio::use_awaitable);
  timer.cancel();
  co_return reply;
}

bool LineQueue::push(std::string line) {
  std::lock_guard guard(lock_);
  if (receiving_closed_) return false;
  lines_.push_back(std::move(line));
  return true;
}

void LineQueue::flush() {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    if (receiving_closed_ || writer_busy_ || lines_.empty()) return;
    // The writer is idle: send from here, saving a hop to the lane's thread. The lock keeps the
    // lines in order and the writer out while this runs.
    size_t sent_lines = 0;
    for (auto& line : lines_) {
      const ssize_t sent = ::send(socket_, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent == static_cast<ssize_t>(line.size())) {
        ++sent_lines;
        continue;
      }
      // The socket is full or failing: the writer task takes over from the unsent bytes on.
      if (sent > 0) line.erase(0, static_cast<size_t>(sent));
      break;
    }
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(sent_lines));
    if (!lines_.empty()) wake = std::exchange(writer_waiting_, false);
  }
  if (wake) wake_writer();
}

void LineQueue::close_sending() {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    sending_closed_ = true;
    wake = std::exchange(writer_waiting_, false);
  }
  if (wake) wake_writer();
}

void LineQueue::wake_writer() {
  // The timer belongs to the lane; the writer started its wait before it let the lane go on.
  asio::post(lane_, [self = shared_from_this()] { self->wake_.cancel(); });
}

asio::awaitable<bool> LineQueue::next_batch(std::vector<std::string>& lines) {
  lines.clear();
  for (;;) {
    bool wait = false;
    {
      std::lock_guard guard(lock_);
      if (lines_.empty() && !sending_closed_) {
        writer_waiting_ = true;
        wait = true;
      } else {
        lines.swap(lines_);
        writer_busy_ = !lines.empty();
      }
    }
    if (!wait) co_return !lines.empty();
    wake_.expires_at(asio::steady_timer::time_point::max());
    co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

void LineQueue::batch_written() {
  std::lock_guard guard(lock_);
  writer_busy_ = false;
}

void LineQueue::close_receiving() {
  std::lock_guard guard(lock_);
  receiving_closed_ = true;
  writer_waiting_ = false;
  writer_busy_ = false;
  lines_.clear();
}

}  // namespace tumblora
