/*
 * Exercises the download, remove and refresh commands and checks the exact answers the page
 * receives. `CommandSetup` serves and accepts a catalog first, then the tests run the command
 * coroutines to completion on the shared runtime. Since no engine is running, a download can
 * install a toy but cannot register it, and several tests build on that. Usage events are gathered
 * in `events` and add up over all downloads of one setup.
 */
#include "content/content_commands.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "content/catalog_refresh.hpp"
#include "content/content_fixtures.hpp"
#include "content/content_server.hpp"
#include "content/library_fixtures.hpp"
#include "content/served_library.hpp"
#include "engine/engine.hpp"
#include "support/recording_desktop.hpp"

namespace tumblora {
namespace {

using namespace testing;

// Blocks the calling thread until the coroutine ends and rethrows what it threw. Call it from the
// test thread only: blocking a thread of the runtime could keep the task from finishing.
template <class T>
T run_task(asio::awaitable<T> task) {
  return asio::co_spawn(Runtime::shared().io(), std::move(task), asio::use_future).get();
}

// The commands against the served library, with an engine record that has no engine running.
struct CommandSetup : ServedLibrary {
  // Uses `folder` from the base class, which is constructed before this member.
  EnginePtr engine =
      create_engine(AppHandle(std::make_shared<RecordingDesktop>()), folder.path() / "profile");
  std::vector<std::pair<std::string, Json>> events;

  CommandSetup(Json toys = Json::array({sample_manifest("whirl", 1)})) {
    // Files are served with seed 1 for every toy, so manifests passed in must be made with seed 1
    // for their digests to match.
    for (const Json& toy : toys) serve_files(toy, 1);
    serve_catalog(toys);
    refresh();
  }
  Json download(Json id) {
    ContentEventSink sink = [this](std::string_view event, Json properties) {
      events.emplace_back(std::string(event), std::move(properties));
    };
    return run_task(content_download(engine, content, fetcher, std::move(sink), std::move(id)));
  }
};

Json failure(const std::string& text) {
  return Json{{"error", text}, {"ok", false}};
}

TEST(ContentCommands, DownloadAnswersAndUsageEvents) {
  CommandSetup setup;
  ASSERT_EQ(setup.content->state.status, "ready");
  // A number, an id with a capital letter and null are all refused as ids, before any usage event
  // is sent.
  for (const Json& bad : {Json(5), Json("Ball"), Json()}) {
    EXPECT_EQ(setup.download(bad), failure("Invalid toy ID"));
  }
  EXPECT_TRUE(setup.events.empty());

  // The program's own refusals are answered as themselves, without a usage event.
  {
    std::lock_guard guard(setup.content->lock);
    // A bare entry is enough to make the toy look busy; it has to be cleared again or the later
    // download of "whirl" would be refused too.
    setup.content->state.downloads["whirl"] = DownloadEntry{};
  }
  EXPECT_EQ(setup.download("whirl"), failure("This toy is already downloading."));
  {
    std::lock_guard guard(setup.content->lock);
    setup.content->state.downloads.clear();
  }
  EXPECT_TRUE(setup.events.empty());

  // Other failures answer the connection text and send "download_failed".
  EXPECT_EQ(setup.download("missing"),
            failure("Couldn't download this toy. Check your connection and try again."));
  ASSERT_EQ(setup.events.size(), 1u);
  EXPECT_EQ(setup.events[0].first, "download_failed");
  EXPECT_EQ(setup.events[0].second, (Json{{"type", "missing"}}));

  // Downloaded and installed, but no engine takes the registration.
  EXPECT_EQ(setup.download("whirl"), failure("This toy couldn't be set up. Try again later."));
  EXPECT_TRUE(setup.content->state.installed.contains("whirl"));
  // Still the one event from "missing": a failed registration is not reported as a failed
  // download.
  EXPECT_EQ(setup.events.size(), 1u);
}

TEST(ContentCommands, NewerAppRefusalIsAnsweredAsItself) {
  Json toy = sample_manifest("whirl", 1);
  toy["minApp"] = "9.0.0";
  CommandSetup setup(Json::array({toy}));
  EXPECT_EQ(setup.download("whirl"), failure("This toy needs a newer version of Tumblora."));
  EXPECT_TRUE(setup.events.empty());
}

TEST(ContentCommands, RemoveAnswers) {
  CommandSetup setup;
  EXPECT_EQ(run_task(content_remove(setup.engine, setup.content, "Ball")),
            failure("Invalid toy ID"));
  EXPECT_EQ(run_task(content_remove(setup.engine, setup.content, "whirl")),
            failure("This toy isn't downloaded."));
  // The answer is ignored because registration fails here; the toy is installed all the same,
  // which is what the removal needs.
  setup.download("whirl");
  EXPECT_EQ(run_task(content_remove(setup.engine, setup.content, "whirl")), (Json{{"ok", true}}));
  EXPECT_FALSE(setup.content->state.installed.contains("whirl"));
}

TEST(ContentCommands, RefreshSyncsUpdatedToysAndAnswersNull) {
  CommandSetup setup;
  setup.download("whirl");
  // Taken before the update, so the last check shows that the first install fetched its model
  // once.
  const size_t model_requests = setup.server.count(
      "/" + sample_manifest("whirl", 1)["files"]["model"]["path"].get<std::string>());
  // A new version with a new model becomes due at the next refresh.
  Json updated = sample_manifest("whirl", 2);
  updated["version"] = 2;
  setup.serve_files(updated, 2);
  setup.serve_catalog(Json::array({updated}), 2);
  EXPECT_EQ(run_task(content_refresh(setup.engine, setup.content, setup.fetcher)), Json());
  // Read straight after the command returns, so the refresh must have finished installing the
  // update and not merely started it.
  EXPECT_EQ(setup.content->state.installed.at("whirl").manifest, updated);
  EXPECT_EQ(setup.server.count("/" + updated["files"]["model"]["path"].get<std::string>()), 1u);
  EXPECT_EQ(model_requests, 1u);
}

}  // namespace
}  // namespace tumblora
