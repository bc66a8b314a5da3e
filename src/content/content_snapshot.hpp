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

// The change notification: builds the snapshot and hands it to `on_change` after the library lock
// is released. Call it without the lock, after every change of the library's state.
void notify_content_changed(const Content& content);

// The ids of the supported catalogue toys to download now, in catalogue order: installed ones
// whose catalogue version rose or whose file list changed, and uninstalled ones the engine is
// waiting for; toys downloading now or whose last download failed are left out.
std::vector<std::string> toys_to_download(const Content& content,
                                          const std::vector<std::string>& waiting);

}  // namespace tumblora
