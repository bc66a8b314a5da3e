/*
 * Watches descriptors by giving each one its own GLib source on the default main context. The
 * source's callback receives a bare pointer to the list's entry, so an entry must stay alive as
 * long as its source can fire. A watch ends when its reader returns false or when all are dropped
 * at once.
 */
#include "platform/gtk_main_watches.hpp"

#include <glib-unix.h>

#include <utility>

namespace tumblora::platform {

void MainWatches::add(MainWatch watch) {
  auto entry = std::make_unique<Entry>(Entry{this, std::move(watch)});
  Entry* added = entry.get();
  std::lock_guard guard(lock_);
  added->source = g_unix_fd_source_new(added->watch.fd,
                                       static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_priority(added->source, G_PRIORITY_DEFAULT);
  g_source_set_callback(added->source, G_SOURCE_FUNC(&MainWatches::on_ready), added, nullptr);
  entries_.push_back(std::move(entry));
  // Dispatched on the main thread only, after this returns: the entry is listed by then.
  g_source_attach(added->source, nullptr);
}

gboolean MainWatches::on_ready(gint, GIOCondition, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->watch.on_readable()) return G_SOURCE_CONTINUE;
  MainWatches& owner = *entry->owner;
  // Declared outside the locked block, so the entry and the reader's callables are destroyed only
  // after the lock is released.
  std::unique_ptr<Entry> ended;
  {
    std::lock_guard guard(owner.lock_);
    for (auto it = owner.entries_.begin(); it != owner.entries_.end(); ++it) {
      if (it->get() != entry) continue;
      ended = std::move(*it);
      owner.entries_.erase(it);
      break;
    }
  }
  if (!ended) return G_SOURCE_REMOVE;
  // Removed by returning; the entry, which the source's callback points to, goes with it.
  g_source_unref(ended->source);
  return G_SOURCE_REMOVE;
}

void MainWatches::drop_all() {
  std::list<std::unique_ptr<Entry>> dropped;
  {
    std::lock_guard guard(lock_);
    // Taking the whole list first lets the callbacks below run without the lock, which is not
    // recursive.
    dropped.swap(entries_);
  }
  for (auto& entry : dropped) {
    // Destroying the source first means it can't fire again once the watch hears it was dropped.
    g_source_destroy(entry->source);
    g_source_unref(entry->source);
    entry->watch.on_dropped();
  }
}

}  // namespace tumblora::platform
