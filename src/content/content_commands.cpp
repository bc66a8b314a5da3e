/*
 * Keeps two sides in step: the library with its files and the engine with its toy types. A
 * download finishes in the library before its definition is sent to the engine; a removal goes the
 * other way, asking the engine to drop its copies before the library removes the toy. Each
 * coroutine awaits one step before starting the next, and the slow work runs on other threads.
 */
#include "content/content_commands.hpp"

#include <vector>

#include "content/catalog_refresh.hpp"
#include "content/content_quick_commands.hpp"
#include "content/content_snapshot.hpp"
#include "content/own_thread.hpp"
#include "content/toy_download.hpp"
#include "content/toy_removal.hpp"
#include "engine/engine_requests.hpp"
#include "protocol/engine_command.hpp"

namespace tumblora {

namespace {

Json failure_reply(std::string_view text) {
  return Json{{"error", std::string(text)}, {"ok", false}};
}

// The job owns its copies of the library pointer, fetcher and id, so the library stays alive for
// as long as the thread uses it.
asio::awaitable<DownloadResult> download_on_own_thread(ContentPtr content, ContentFetcher fetcher,
                                                       std::string id) {
  auto job = [content, fetcher = std::move(fetcher), id = std::move(id)] {
    return download_toy(*content, fetcher, id);
  };
  co_return co_await run_on_own_thread(std::move(job));
}

Json register_request(Json definition) {
  return Json{{"definition", std::move(definition)}, {"kind", "register_content"}};
}

}  // namespace

asio::awaitable<Json> content_download(EnginePtr engine, ContentPtr content, ContentFetcher fetcher,
                                       ContentEventSink track_event, Json id) {
  if (!id.is_string() || !valid_toy_type(&id)) co_return failure_reply(kInvalidToyId);
  const std::string toy = id.get<std::string>();
  DownloadResult result = co_await download_on_own_thread(content, std::move(fetcher), toy);
  if (!result) {
    // The program's own refusals and a cancel are answered as themselves.
    if (result.error == kDownloadCancelled || download_refusal(result.error)) {
      co_return failure_reply(result.error);
    }
    // The sink may be empty, and calling an empty std::function throws. Refusals and cancels have
    // already returned, so they are not counted as failed downloads.
    if (track_event) track_event("download_failed", Json{{"type", toy}});
    co_return failure_reply(kDownloadFailedText);
  }
  Json request = register_request(std::move(*result.definition));
  Json reply = co_await request_engine(engine, std::move(request));
  // Only a literal true under "ok" passes the engine's reply on; a missing, false or non-boolean
  // value becomes the set-up text. The download is not undone here.
  if (member_or_null(reply, "ok") == Json(true)) co_return reply;
  co_return failure_reply(kSetupFailedText);
}

asio::awaitable<Json> content_remove(EnginePtr engine, ContentPtr content, std::string id) {
  const Json id_value = id;
  if (!valid_toy_type(&id_value)) co_return failure_reply(kInvalidToyId);
  // Ids are gathered from one snapshot before any request changes the desk. "type" selects the
  // copies and "id" names each one, so two copies of a toy lead to two remove requests.
  std::vector<Json> desk_ids;
  const Json snapshot = current_snapshot(*engine);
  const Json& toys = member_or_null(member_or_null(snapshot, "state"), "toys");
  if (toys.is_array()) {
    for (const Json& toy : toys) {
      const Json& type = member_or_null(toy, "type");
      if (type.is_string() && type.get<std::string>() == id) {
        desk_ids.push_back(member_or_null(toy, "id"));
      }
    }
  }
  for (Json& desk_id : desk_ids) {
    Json request{{"id", std::move(desk_id)}, {"kind", "remove"}};
    co_await request_engine(engine, std::move(request));
  }
  auto job = [content, id] { return remove_toy(*content, id); };
  const std::optional<std::string> refusal = co_await run_blocking(std::move(job));
  co_return removal_reply(refusal);
}

asio::awaitable<void> refresh_catalog_task(ContentPtr content, ContentFetcher fetcher) {
  auto job = [content, fetcher = std::move(fetcher)] {
    refresh_catalog(*content, fetcher);
    return true;
  };
  co_await run_on_own_thread(std::move(job));
}

asio::awaitable<void> sync_engine_content(EnginePtr engine, ContentPtr content,
                                          ContentFetcher fetcher) {
  std::vector<std::string> waiting;
  const Json snapshot = current_snapshot(*engine);
  const Json& list = member_or_null(member_or_null(snapshot, "state"), "waiting");
  if (list.is_array()) {
    for (const Json& item : list) {
      if (item.is_string()) waiting.push_back(item.get<std::string>());
    }
  }
  // Taken once, before the first download, so a toy that becomes due during the loop is left for a
  // later sync.
  const std::vector<std::string> due = toys_to_download(*content, waiting);
  for (const std::string& id : due) {
    DownloadResult result = co_await download_on_own_thread(content, fetcher, id);
    // A failed toy is skipped, and the rest of the list still gets its turn.
    if (!result) continue;
    Json request = register_request(std::move(*result.definition));
    co_await request_engine(engine, std::move(request));
  }
}

asio::awaitable<Json> content_refresh(EnginePtr engine, ContentPtr content,
                                      ContentFetcher fetcher) {
  // Awaited first, so the sync works from the newly accepted catalogue. After a failed refresh the
  // sync still runs, with the catalogue already held.
  co_await refresh_catalog_task(content, fetcher);
  co_await sync_engine_content(engine, content, std::move(fetcher));
  co_return Json();
}

}  // namespace tumblora
