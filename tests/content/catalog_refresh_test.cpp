/*
 * Runs catalog refreshes against a local content server and checks the resulting state, the files
 * on disk and the number of requests. Most tests serve a signed catalog, call `refresh` and read
 * the outcome through `state_of`. What a failure leads to depends on history: a library that
 * already accepted a catalog goes "offline" and keeps it, one that never did goes to "error". Each
 * test builds its own library, so no stored catalog carries over between tests.
 */
#include "content/catalog_refresh.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "content/content_fixtures.hpp"
#include "content/content_server.hpp"
#include "content/library_fixtures.hpp"
#include "content/served_library.hpp"
#include "support/json_store.hpp"

namespace tumblora {
namespace {

using namespace testing;

// The served library with the parts of its state a refresh changes.
struct RefreshedLibrary : ServedLibrary {
  // Takes the content lock on each call, so callers must not hold it. Any key other than "status"
  // or "error" answers the catalog's release.
  Json state_of(const std::string& key) {
    std::lock_guard guard(content->lock);
    if (key == "status") return content->state.status;
    if (key == "error")
      return content->state.catalog_error ? Json(*content->state.catalog_error) : Json();
    return content->state.catalog["release"];
  }
};

TEST(CatalogRefresh, UnconfiguredLibraryFetchesAndPublishesNothing) {
  TempFolder folder;
  SnapshotLog snapshots;
  auto content = create_content(folder.path(), std::nullopt, "1.0.0", snapshots.callback());
  // The folder holds no configuration and no server exists. The missing snapshots show that the
  // refresh returns before it even announces "loading".
  refresh_catalog(*content, ContentFetcher{});
  EXPECT_EQ(snapshots.count(), 0u);
  EXPECT_EQ(content->state.status, "unconfigured");
}

TEST(CatalogRefresh, AcceptsStoresAndFetchesMissingImagesOnce) {
  RefreshedLibrary library;
  const Json good = sample_manifest("whirl", 1);
  Json tampered = sample_manifest("twirl", 2);
  library.serve_files(good, 1);
  // The second toy's preview does not match its digest: it is neither written nor registered.
  library.serve_file(tampered["files"]["preview"], sample_preview_bytes(3));
  library.serve_catalog(Json::array({good, tampered}), 4);

  library.refresh();
  EXPECT_EQ(library.state_of("status"), "ready");
  EXPECT_EQ(library.state_of("error"), Json());
  EXPECT_EQ(library.state_of("release"), 4);
  const auto stored = read_json_file(library.content->content_dir / "catalog.json");
  ASSERT_TRUE(stored);
  // The file keeps the signed envelope rather than the bare catalog, with both toys in it: a bad
  // preview does not invalidate the catalog that names it.
  EXPECT_EQ(*stored, library.signer.envelope(catalog_of(Json::array({good, tampered}), 4)));
  const std::string good_image = file_name_of(good["files"]["preview"]);
  const std::string bad_image = file_name_of(tampered["files"]["preview"]);
  EXPECT_TRUE(library.content->state.images.contains(good_image));
  EXPECT_FALSE(library.content->state.images.contains(bad_image));
  EXPECT_EQ(read_text(library.content->content_dir / good_image), sample_preview_bytes(1));
  EXPECT_FALSE(std::filesystem::exists(library.content->content_dir / bad_image));
  for (const auto& entry : std::filesystem::directory_iterator(library.content->content_dir)) {
    // The rejected preview must not leave a partial file behind either.
    EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
  }
  const auto snapshots = library.snapshots.all();
  // Only the first and last snapshots are pinned; how many come between may vary, as long as there
  // are at least three in total.
  ASSERT_GE(snapshots.size(), 3u);
  EXPECT_EQ(snapshots.front()["status"], "loading");
  EXPECT_EQ(snapshots.back()["status"], "ready");

  // Models are never fetched by a refresh; a held image is not fetched again.
  library.refresh();
  EXPECT_EQ(library.state_of("status"), "ready");
  EXPECT_EQ(library.server.count("/" + good["files"]["preview"]["path"].get<std::string>()), 1u);
  EXPECT_EQ(library.server.count("/" + good["files"]["model"]["path"].get<std::string>()), 0u);
  // The rejected preview was never registered, so both refreshes asked for it, whereas the good
  // one was requested once.
  EXPECT_EQ(library.server.count("/" + tampered["files"]["preview"]["path"].get<std::string>()),
            2u);
}

TEST(CatalogRefresh, EqualReleaseIsAcceptedAndALowerOneRejected) {
  RefreshedLibrary library;
  library.serve_catalog(Json::array(), 5);
  library.refresh();
  // The second refresh meets release 5 while already holding release 5, which is not a rollback.
  library.refresh();
  EXPECT_EQ(library.state_of("status"), "ready");

  library.serve_catalog(Json::array(), 4);
  library.refresh();
  EXPECT_EQ(library.state_of("status"), "offline");
  EXPECT_EQ(library.state_of("error"), "Catalog rollback rejected");
  // The refused release 4 changes neither the catalog in memory nor the file on disk; both stay at
  // 5.
  EXPECT_EQ(library.state_of("release"), 5);
  EXPECT_EQ((*read_json_file(library.content->content_dir / "catalog.json")),
            library.signer.envelope(catalog_of(Json::array(), 5)));
}

// Every case runs twice: on a fresh library, then on one that has accepted a catalog. The error
// text is the same both times and only the status differs.
TEST(CatalogRefresh, FailuresGiveErrorWithoutAnEnvelopeAndOfflineWithOne) {
  struct Case {
    const char* name;
    std::function<void(ServedLibrary&)> serve;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"not found", [](ServedLibrary& l) { l.server.answer_status("catalog.json", 404); },
       "Content server returned HTTP 404"},
      {"moved", [](ServedLibrary& l) { l.server.answer_status("catalog.json", 301); },
       "Content server returned HTTP 301"},
      {"one byte over the limit",
       [](ServedLibrary& l) { l.server.put("catalog.json", std::string(2'097'153, ' ')); },
       "Content exceeds its size limit"},
      // Exactly the limit is read whole; it then fails as JSON.
      {"exactly the limit",
       [](ServedLibrary& l) { l.server.put("catalog.json", std::string(2'097'152, '[')); },
       "Catalog is not valid JSON"},
      {"bad signature",
       [](ServedLibrary& l) {
         Json envelope = l.signer.envelope(catalog_of(Json::array(), 2));
         // The signature comes from another signer over the same catalog, so it is well formed but
         // does not belong to the configured key.
         envelope["signature"] = TestSigner(9).envelope(catalog_of(Json::array(), 2))["signature"];
         l.server.put("catalog.json", dump_compact(envelope));
       },
       "Catalog signature verification failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefreshedLibrary fresh;
    c.serve(fresh);
    fresh.refresh();
    EXPECT_EQ(fresh.state_of("status"), "error");
    EXPECT_EQ(fresh.state_of("error"), c.error);
    EXPECT_FALSE(std::filesystem::exists(fresh.content->content_dir / "catalog.json"));
    // Redirects are reported as errors and not followed, so the 301 case makes no second request.
    EXPECT_EQ(fresh.server.count("/redirect-target"), 0u);

    RefreshedLibrary held;
    // A first successful refresh stores an envelope; the case's answer then replaces the good
    // catalog on the same server.
    held.serve_catalog(Json::array());
    held.refresh();
    c.serve(held);
    held.refresh();
    EXPECT_EQ(held.state_of("status"), "offline");
    EXPECT_EQ(held.state_of("error"), c.error);
  }
}

TEST(CatalogRefresh, UnreachableServerGivesTheClientsText) {
  TestSigner signer;
  TempFolder folder;
  SnapshotLog snapshots;
  // A port nobody listens on: the server is made and dropped to learn a free one.
  std::string url;
  {
    ContentServer gone;
    url = gone.base_url();
  }
  auto content = create_content(folder.path(), test_content_config(signer, url), "1.0.0",
                                snapshots.callback());
  refresh_catalog(*content, ContentFetcher{});
  EXPECT_EQ(content->state.status, "error");
  ASSERT_TRUE(content->state.catalog_error);
  // The wording comes from the HTTP client and may differ between systems, so only its presence is
  // checked.
  EXPECT_FALSE(content->state.catalog_error->empty());
}

TEST(CatalogRefresh, RefreshesNeverOverlap) {
  RefreshedLibrary library;
  library.serve_catalog(Json::array(), 3);
  library.server.set_chunk(8);
  // Holds the first refresh in the middle of its download, so that it is certainly still running
  // when the second one starts.
  library.server.pause_after("catalog.json", 16);
  std::thread first([&] { library.refresh(); });
  ASSERT_TRUE(library.server.wait_paused());
  std::thread second([&] { library.refresh(); });
  // The second refresh waits for the first instead of fetching beside it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(library.server.count("/catalog.json"), 1u);
  library.server.release();
  first.join();
  second.join();
  // The waiting refresh still does its own fetch afterwards: the two are queued, not merged into
  // one.
  EXPECT_EQ(library.server.count("/catalog.json"), 2u);
  EXPECT_EQ(library.state_of("status"), "ready");
}

}  // namespace
}  // namespace tumblora
