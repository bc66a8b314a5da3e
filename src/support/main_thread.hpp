// The main thread runs the desktop's event loop: every window call and page event goes through it.
#pragma once

#include <functional>
#include <thread>

namespace tumblora {

using MainTask = std::function<void()>;
// Queues a task on the main loop; must be callable from any thread and never block.
using MainPoster = std::function<void(MainTask)>;

// A descriptor for the main loop to watch. `on_readable` runs on the main thread whenever the
// descriptor can be read or has ended, until it returns false. `on_dropped` runs once, on the main
// thread, when the loop stops watching first because it is going away. After either, neither
// runs again.
struct MainWatch {
  int fd = -1;
  std::function<bool()> on_readable;
  std::function<void()> on_dropped;
};
// Starts watching; must be callable from any thread and never block.
using MainWatcher = std::function<void(MainWatch)>;

// Installed once by whoever runs the main loop (the desktop layer, or a test's loop). A loop that
// cannot watch descriptors gives no watcher.
void set_main_loop(MainPoster poster, std::thread::id main_thread, MainWatcher watcher = nullptr);

bool on_main_thread();

// Runs the task on the main thread: inline when already there, queued otherwise. Without an
// installed main loop the task runs inline on the caller's thread.
void run_on_main(MainTask task);

// Hands the watch to the main loop. False, with nothing started, when no loop that watches
// descriptors is installed: the caller then reads the descriptor on a thread of its own.
bool watch_on_main(MainWatch watch);

}  // namespace tumblora
