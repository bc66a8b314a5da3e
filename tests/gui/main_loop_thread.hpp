// A GLib main loop on a thread of its own, installed as the program's main loop the way the desktop
// host installs its own: tasks for the main thread and descriptor watches go to it.
#pragma once

#include <glib.h>

#include <thread>

namespace tumblora::testing {

class MainLoopThread {
 public:
  // Returns once the loop is installed.
  MainLoopThread();
  // Ends the loop as the host does when its loop is over.
  ~MainLoopThread() { end(); }
  MainLoopThread(const MainLoopThread&) = delete;
  MainLoopThread& operator=(const MainLoopThread&) = delete;

  // Uninstalls the loop, drops the watches it still has (on its thread) and stops it.
  void end();

  std::thread::id id() const { return id_; }

 private:
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::thread::id id_;
};

}  // namespace tumblora::testing
