// The library's page commands that run as tasks (content_download, content_remove,
// content_refresh) and the content sync that keeps the engine's toy types in step with the
// installed toys after a catalogue refresh.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "content/content.hpp"
#include "content/content_fetch.hpp"
#include "engine/engine.hpp"
#include "support/json.hpp"
#include "support/runtime.hpp"

namespace tumblora {

inline constexpr std::string_view kInvalidToyId = "Invalid toy ID";
inline constexpr std::string_view kDownloadFailedText =
    "Couldn't download this toy. Check your connection and try again.";
inline constexpr std::string_view kSetupFailedText =
    "This toy couldn't be set up. Try again later.";

// Where a usage event goes (the telemetry store's event entry).
using ContentEventSink = std::function<void(std::string_view event, Json properties)>;

// content_download: downloads the toy and registers it with the engine; answers the engine's
// reply, or {"error", "ok": false}.
asio::awaitable<Json> content_download(EnginePtr engine, ContentPtr content, ContentFetcher fetcher,
                                       ContentEventSink track_event, Json id);

// content_remove: takes every copy of the toy type off the desk, then removes the toy.
asio::awaitable<Json> content_remove(EnginePtr engine, ContentPtr content, std::string id);

// The catalogue refresh on a thread of its own.
asio::awaitable<void> refresh_catalog_task(ContentPtr content, ContentFetcher fetcher);

// Downloads and registers the toys that are due: updated catalogue toys and those the engine
// waits for. Failures are dropped (the library records them).
asio::awaitable<void> sync_engine_content(EnginePtr engine, ContentPtr content,
                                          ContentFetcher fetcher);

// content_refresh: the refresh, then the sync; answers null.
asio::awaitable<Json> content_refresh(EnginePtr engine, ContentPtr content, ContentFetcher fetcher);

}  // namespace tumblora
