#include "support/main_thread.hpp"

#include <mutex>

namespace tumblora {

namespace {

std::mutex loop_lock;
MainPoster loop_poster;
MainWatcher loop_watcher;
std::thread::id loop_thread;

}  // namespace

void set_main_loop(MainPoster poster, std::thread::id main_thread, MainWatcher watcher) {
  std::lock_guard guard(loop_lock);
  loop_poster = std::move(poster);
  loop_watcher = std::move(watcher);
  loop_thread = main_thread;
}

bool on_main_thread() {
  std::lock_guard guard(loop_lock);
  return std::this_thread::get_id() == loop_thread;
}

void run_on_main(MainTask task) {
  {
    std::lock_guard guard(loop_lock);
    if (loop_poster && std::this_thread::get_id() != loop_thread) {
      // Posted under the lock (posting never blocks), so that once `set_main_loop` has replaced
      // the poster no thread is still handing a task to the loop that installed it.
      loop_poster(std::move(task));
      return;
    }
  }
  task();
}

bool watch_on_main(MainWatch watch) {
  // Started under the lock, as tasks are posted: once `set_main_loop` has replaced the watcher,
  // the loop that installed it gets no new watch, and can drop every one it has.
  std::lock_guard guard(loop_lock);
  if (!loop_watcher) return false;
  loop_watcher(std::move(watch));
  return true;
}

}  // namespace tumblora
