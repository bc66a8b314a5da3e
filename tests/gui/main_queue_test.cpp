#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gtk_main_queue.hpp"

namespace tumblora::platform {
namespace {

// Tasks posted from many threads while the loop runs, some in bursts and some one at a time
// (each then often arrives just as the loop has found the queue empty and stopped looking), and
// some posted by tasks as they run: every task runs once, on the loop's thread, in the order its
// poster queued it.
TEST(MainQueue, RunsEveryTaskOnceInOrderWhateverMomentItArrives) {
  constexpr int kPosters = 6;
  constexpr int kTasksEach = 3000;
  GMainContext* context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(context));
  auto queue = std::make_unique<MainQueue>();
  const auto loop_thread = std::this_thread::get_id();

  std::vector<int> next(kPosters, 0);  // touched only on the loop's thread
  std::atomic<int> ran{0};
  std::atomic<int> out_of_order{0};
  std::atomic<int> off_thread{0};
  std::atomic<int> follow_ups{0};
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&, poster] {
      for (int i = 0; i < kTasksEach; ++i) {
        queue->post([&, poster, i] {
          if (std::this_thread::get_id() != loop_thread) ++off_thread;
          if (next[poster] != i) ++out_of_order;
          next[poster] = i + 1;
          ++ran;
          // A task that queues another as it runs.
          if (i % 100 == 0) queue->post([&] { ++follow_ups; });
        });
        // Every other poster waits a little between tasks, so that its tasks often arrive right
        // after the loop has emptied the queue.
        if (poster % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  const int expected_follow_ups = kPosters * (kTasksEach / 100);
  while (ran.load() < kPosters * kTasksEach || follow_ups.load() < expected_follow_ups) {
    g_main_context_iteration(context, TRUE);
  }
  for (auto& poster : posters) poster.join();
  // Nothing more is left, and the queue schedules anew when a task comes after it was empty.
  while (g_main_context_iteration(context, FALSE)) {
  }
  std::atomic<bool> last{false};
  queue->post([&] { last = true; });
  while (!last.load()) g_main_context_iteration(context, TRUE);

  EXPECT_EQ(ran.load(), kPosters * kTasksEach);
  EXPECT_EQ(follow_ups.load(), expected_follow_ups);
  EXPECT_EQ(out_of_order.load(), 0);
  EXPECT_EQ(off_thread.load(), 0);
  queue.reset();
  g_main_context_release(context);
}

// The host replaces its poster and then ends its queue, as the desktop host does when its loop is
// over, while other threads go on handing tasks to the main thread: none of them may still be
// inside the ended queue (which would write to a closed, maybe reused, descriptor). Tasks from
// then on run on their own thread, as without any loop.
TEST(MainQueue, AnEndedQueueTakesNoTaskOnceItsPosterIsReplaced) {
  constexpr int kCycles = 30;
  constexpr int kPosters = 4;
  GMainContext* context = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(context));
  const auto loop_thread = std::this_thread::get_id();
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&] {
      while (!stop.load()) run_on_main([&] { ++ran; });
    });
  }
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    auto queue = std::make_unique<MainQueue>();
    set_main_loop([queue = queue.get()](MainTask task) { queue->post(std::move(task)); },
                  loop_thread);
    const int before = ran.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    while (std::chrono::steady_clock::now() < until || ran.load() == before) {
      g_main_context_iteration(context, FALSE);
    }
    set_main_loop(nullptr, std::thread::id());
    queue.reset();
  }
  stop = true;
  for (auto& poster : posters) poster.join();
  EXPECT_GT(ran.load(), kCycles);
  g_main_context_release(context);
}

}  // namespace
}  // namespace tumblora::platform
