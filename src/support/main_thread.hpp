// The main thread runs the desktop's event loop: every window call and page event goes through it.
#pragma once

#include <functional>
#include <thread>

namespace tumblora {

using MainTask = std::function<void()>;
// Queues a task on the main loop; must be callable from any thread and never block.
using MainPoster = std::function<void(MainTask)>;

// Installed once by whoever runs the main loop (the desktop layer, or a test's loop).
void set_main_loop(MainPoster poster, std::thread::id main_thread);

bool on_main_thread();

// Runs the task on the main thread: inline when already there, queued otherwise. Without an
// installed main loop the task runs inline on the caller's thread.
void run_on_main(MainTask task);

}  // namespace tumblora
