/*
 * Runs the default GLib context on its own thread: the constructor waits until that thread has
 * installed the loop, and end stops it and joins.
 */
#include "main_loop_thread.hpp"

#include <future>
#include <memory>

#include "platform/gtk_main_queue.hpp"
#include "platform/gtk_main_watches.hpp"
#include "support/main_thread.hpp"

namespace tumblora::testing {

MainLoopThread::MainLoopThread() : loop_(g_main_loop_new(nullptr, FALSE)) {
  std::promise<void> installed;
  thread_ = std::thread([this, &installed] {
    GMainContext* context = g_main_context_default();
    g_main_context_acquire(context);
    {
      platform::MainQueue queue;
      platform::MainWatches watches;
      set_main_loop([&queue](MainTask task) { queue.post(std::move(task)); },
                    std::this_thread::get_id(),
                    [&watches](MainWatch watch) { watches.add(std::move(watch)); });
      installed.set_value();
      g_main_loop_run(loop_);
      // Uninstalled first, since the handlers refer to queue and watches, which are destroyed at
      // the end of this scope.
      set_main_loop(nullptr, std::thread::id());
      watches.drop_all();
    }
    g_main_context_release(context);
  });
  id_ = thread_.get_id();
  installed.get_future().wait();
}

void MainLoopThread::end() {
  // A second call does nothing, so the destructor may follow an explicit end.
  if (!thread_.joinable()) return;
  g_main_loop_quit(loop_);
  thread_.join();
  g_main_loop_unref(loop_);
  loop_ = nullptr;
}

}  // namespace tumblora::testing
