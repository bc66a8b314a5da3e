// Descriptors watched on the GLib main loop for readers that run there (see `watch_on_main`).
#pragma once

#include <glib.h>

#include <list>
#include <memory>
#include <mutex>

#include "support/main_thread.hpp"

namespace tumblora::platform {

class MainWatches {
 public:
  MainWatches() = default;
  MainWatches(const MainWatches&) = delete;
  MainWatches& operator=(const MainWatches&) = delete;
  // Drops what is still watched.
  ~MainWatches() { drop_all(); }

  // From any thread.
  void add(MainWatch watch);

  // On the main thread, once no new watch can come: every watch still running is told it was
  // dropped, and its descriptor is no longer watched.
  void drop_all();

 private:
  struct Entry {
    MainWatches* owner;
    MainWatch watch;
    GSource* source = nullptr;
  };

  static gboolean on_ready(gint fd, GIOCondition condition, gpointer data);

  std::mutex lock_;
  std::list<std::unique_ptr<Entry>> entries_;
};

}  // namespace tumblora::platform
