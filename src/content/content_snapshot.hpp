// The library as the page sees it: the content snapshot ({"error", "status", "toys"}) with one list
// entry per catalogue toy and per installed toy the catalogue no longer lists, its publication
// after every change, and the catalogue toys that need a download now.
#pragma once

#include <string>
#include <vector>

#include "content/content.hpp"
#include "support/json.hpp"

namespace tumblora {

// Built under the library lock from the in-memory state only.
Json content_snapshot(const Content& content);

// A snapshot and its place in the order of snapshots built for publication.
struct NumberedSnapshot {
  uint64_t sequence = 0;
  Json snapshot;
};

// Builds the snapshot under the library lock and numbers it there, so the numbers follow the
// order of the states they show.
NumberedSnapshot numbered_content_snapshot(Content& content);

// Hands the snapshot to `on_change` unless a newer one was already published: a publisher that
// was delayed never overwrites a newer state. Call it without the library lock.
void publish_content_snapshot(Content& content, NumberedSnapshot numbered);

// The change notification: builds the snapshot and publishes it after the library lock is
// released. Call it without the lock, after every change of the library's state.
void notify_content_changed(Content& content);

// The ids of the supported catalogue toys to download now, in catalogue order: installed ones
// whose catalogue version rose or whose file list changed, and uninstalled ones the engine is
// waiting for; toys downloading now or whose last download failed are left out.
std::vector<std::string> toys_to_download(const Content& content,
                                          const std::vector<std::string>& waiting);

}  // namespace tumblora
