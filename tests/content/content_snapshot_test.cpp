// The content snapshot's entries and phases, its publication, and the toys due for download.
#include "content/content_snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "content/library_fixtures.hpp"

namespace tumblora {
namespace {

using testing::LibraryFolder;
using testing::sample_manifest;
using testing::TestSigner;

// Replaces whole top-level keys without merging what is nested in them: an overlay with "files"
// must carry the model and preview as well. The manifest is taken by value, so the caller's copy
// stays as it was.
Json with(Json manifest, const Json& overlay) {
  if (!overlay.is_null()) manifest.update(overlay);  // `{}` in an initializer is null
  return manifest;
}

// A descriptor that passes the manifest rules without a file behind it.
Json descriptor(char digit, uint64_t bytes, std::string_view extension) {
  // 64 equal digits have the shape of a SHA-256 in hex, so each digit stands for a different file.
  const std::string digest(64, digit);
  return Json{{"bytes", bytes},
              {"path", "files/" + digest + "." + std::string(extension)},
              {"sha256", digest}};
}

// Takes content.lock itself, so the tests call it outside their own guarded scopes.
void set_catalog(Content& content, const Json& toys) {
  std::lock_guard guard(content.lock);
  content.state.catalog = testing::catalog_of(toys);
}

// The result refers into the snapshot, which must outlive it.
const Json& entry_of(const Json& snapshot, std::string_view id) {
  for (const Json& entry : snapshot["toys"]) {
    if (entry["id"] == id) return entry;
  }
  // Static, so that the reference returned for an unknown id stays valid after the call.
  static const Json none;
  return none;
}

// Each case sets up one toy from a mix of download, error, install and support, and states the
// phase that must win. A running download comes before an error, an error before the installed
// state, and that before lack of support.
TEST(ContentSnapshot, PhaseFollowsDownloadErrorInstallAndSupport) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  Content& content = library.content();
  const Json envelope = signer.envelope(testing::catalog_of(Json::array()));
  const Json newer = {{"minApp", "2.0.0"}};
  struct Case {
    std::string id;
    Json overlay;  // keys added to the manifest
    bool installed;
    std::optional<std::string> download_phase;
    double progress;
    std::optional<std::string> error;
    std::string phase;
    bool supported;
  };
  // The cases with two states at once fix the order. "retrying" has an old error and a new
  // download and must show "downloading" while still reporting the error. "failed-update" is
  // installed but shows "error". "too-new-installed" stays "installed" although supported is
  // false, while "too-new", which is not installed, shows "update".
  const Case cases[] = {
      {"downloading", {}, false, "downloading", 0.25, std::nullopt, "downloading", true},
      {"verifying", {}, true, "verifying", 0.5, std::nullopt, "verifying", true},
      {"retrying", {}, false, "downloading", 0.0, "Invalid GLB model", "downloading", true},
      {"failed", {}, false, std::nullopt, 0.0, "Invalid GLB model", "error", true},
      {"failed-update", {}, true, std::nullopt, 0.0, "Download cancelled", "error", true},
      {"installed", {}, true, std::nullopt, 0.0, std::nullopt, "installed", true},
      {"available", {}, false, std::nullopt, 0.0, std::nullopt, "available", true},
      {"too-new", newer, false, std::nullopt, 0.0, std::nullopt, "update", false},
      {"too-new-installed", newer, true, std::nullopt, 0.0, std::nullopt, "installed", false},
      {"unknown-behavior",
       {{"behavior", "spinners"}},
       false,
       std::nullopt,
       0.0,
       std::nullopt,
       "update",
       false},
  };
  Json toys = Json::array();
  for (const auto& c : cases) {
    const Json manifest = with(sample_manifest(c.id), c.overlay);
    toys.push_back(manifest);
    if (c.installed) testing::mark_installed(content, envelope, manifest);
    // Held to the end of the loop body, so it is free again when mark_installed runs for the next
    // case and when set_catalog locks after the loop.
    std::lock_guard guard(content.lock);
    if (c.download_phase) {
      DownloadEntry download;
      download.phase = *c.download_phase;
      download.progress = c.progress;
      content.state.downloads[c.id] = download;
    }
    if (c.error) content.state.errors[c.id] = *c.error;
  }
  set_catalog(content, toys);

  const Json snapshot = content_snapshot(content);
  // Stops the test on a wrong count, because the loop below pairs entries with cases by position.
  ASSERT_EQ(snapshot["toys"].size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Json& entry = snapshot["toys"][i];
    EXPECT_EQ(entry["id"], c.id);
    EXPECT_EQ(entry["phase"], c.phase) << c.id;
    EXPECT_EQ(entry["installed"], c.installed) << c.id;
    EXPECT_EQ(entry["supported"], c.supported) << c.id;
    // Json's own == takes 0 and 0.0 as equal, so EXPECT_EQ would not notice a progress that had
    // become an integer.
    EXPECT_TRUE(json_strict_equal(entry["progress"], Json(c.progress))) << c.id;
    if (c.error) {
      EXPECT_EQ(entry["error"], *c.error) << c.id;
    } else {
      // A toy without an error has no such key at all, unlike the snapshot's own "error", which is
      // null.
      EXPECT_FALSE(entry.contains("error")) << c.id;
    }
  }
}

// "kept" is both installed and in the catalogue and must appear once, in its catalogue place.
// "gone" is only installed and must follow the catalogue's toys, although it was installed first.
TEST(ContentSnapshot, InstalledToysTheCatalogueDropsComeLast) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  Content& content = library.content();
  const Json envelope = signer.envelope(testing::catalog_of(Json::array()));
  const Json kept = sample_manifest("kept", 1);
  const Json gone = with(sample_manifest("gone", 2), {{"name", "Old name"}});
  testing::mark_installed(content, envelope, gone);
  // The installed copy gets another name, so the checks below can tell which of the two manifests
  // an entry was built from.
  testing::mark_installed(content, envelope, with(kept, {{"name", "Installed name"}}));
  // Two objects in braces make a Json array, whose order is the one the snapshot must keep.
  set_catalog(content, {sample_manifest("zeta", 3), kept});
  {
    std::lock_guard guard(content.lock);
    content.state.status = "offline";
    content.state.catalog_error = "Catalog rollback rejected";
  }

  const Json snapshot = content_snapshot(content);
  EXPECT_EQ(snapshot["status"], "offline");
  EXPECT_EQ(snapshot["error"], "Catalog rollback rejected");
  std::vector<std::string> order;
  for (const Json& entry : snapshot["toys"]) order.push_back(entry["id"]);
  EXPECT_EQ(order, (std::vector<std::string>{"zeta", "kept", "gone"}));
  EXPECT_EQ(entry_of(snapshot, "kept")["name"], "Test toy");  // the catalogue's manifest
  EXPECT_EQ(entry_of(snapshot, "kept")["installed"], true);
  EXPECT_EQ(entry_of(snapshot, "gone")["name"], "Old name");  // its own manifest
  EXPECT_EQ(entry_of(snapshot, "gone")["installed"], true);
}

// A preview or preset is given as a "pack:" name only once its file is in state.images; the byte
// count comes from the descriptors, whether or not the files are there.
TEST(ContentSnapshot, ImagesAndBytesComeFromVerifiedNamesAndDescriptors) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  Content& content = library.content();
  Json toy = sample_manifest("dials", 0);
  toy["files"] = {{"model", descriptor('1', 1'000'000, "glb")},
                  {"preview", descriptor('2', 20'000, "png")},
                  {"presets",
                   {{"amber", descriptor('3', 10'000, "png")},
                    {"blue", descriptor('4', 10'000, "png")},
                    {"coral", descriptor('5', 1, "png")}}}};
  Json unfetched = sample_manifest("unfetched", 1);
  // A toy with a number for an id, a number for the preview's path and no model or behaviour. It
  // must still yield an entry, with unknown keys passed through and the image and size left empty.
  Json odd = {{"id", 7}, {"files", {{"preview", {{"path", 12}}}}}, {"extra", true}};
  set_catalog(content, {toy, unfetched, odd});
  {
    std::lock_guard guard(content.lock);
    // Holds one preset and the model but not the preview, so "image" must stay empty and "amber"
    // is the one preset listed.
    content.state.images = {std::string(64, '3') + ".png", std::string(64, '1') + ".glb"};
  }
  Json snapshot = content_snapshot(content);
  const Json& dials = snapshot["toys"][0];
  // 1,000,000 for the model, 20,000 for the preview and 10,000 + 10,000 + 1 for the presets. The
  // single byte of "coral" shows that even the smallest file is counted.
  EXPECT_EQ(dials["bytes"], 1'040'001);
  EXPECT_EQ(dials["image"], "");
  EXPECT_EQ(dials["presetImages"], (Json{{"amber", "pack:" + std::string(64, '3') + ".png"}}));
  EXPECT_EQ(snapshot["toys"][1]["image"], "");

  const Json& strange = snapshot["toys"][2];
  EXPECT_EQ(strange["id"], 7);
  EXPECT_EQ(strange["extra"], true);
  EXPECT_EQ(strange["image"], "");
  EXPECT_EQ(strange["presetImages"], Json::object());
  EXPECT_EQ(strange["bytes"], 0);
  EXPECT_EQ(strange["phase"], "update");  // no known behaviour

  {
    std::lock_guard guard(content.lock);
    content.state.images.insert(std::string(64, '2') + ".png");
  }
  // The assignment replaces the tree that dials and strange refer into, so the check below indexes
  // the new snapshot afresh.
  snapshot = content_snapshot(content);
  EXPECT_EQ(snapshot["toys"][0]["image"], "pack:" + std::string(64, '2') + ".png");
}

TEST(ContentSnapshot, NotificationPublishesAfterTheLockIsReleased) {
  const TestSigner signer;
  bool lock_was_free = false;
  std::shared_ptr<Content> content;
  Json published;
  // The callback reaches the content through a captured variable that is filled when
  // create_content returns, so it relies on nothing being published before then.
  content = create_content("/tmp/unused-content", testing::test_content_config(signer), "1.0.0",
                           [&](const Json& snapshot) {
                             // Succeeds only if the publisher has let go of the lock by the time
                             // it calls back. It is unlocked again at once, so later calls can
                             // take it.
                             lock_was_free = content->lock.try_lock();
                             if (lock_was_free) content->lock.unlock();
                             published = snapshot;
                           });
  notify_content_changed(*content);
  EXPECT_TRUE(lock_was_free);
  EXPECT_EQ(dump_compact(published), R"({"error":null,"status":"unconfigured","toys":[]})");
}

// Plays out a race in a fixed order: a snapshot is taken while "loading", a newer one is published
// as "ready", and then the old one arrives late and must be dropped.
TEST(ContentSnapshot, ADelayedPublisherNeverOverwritesANewerSnapshot) {
  const TestSigner signer;
  std::shared_ptr<Content> content;
  std::vector<std::string> published;
  content = create_content("/tmp/unused-content", testing::test_content_config(signer), "1.0.0",
                           [&](const Json& snapshot) { published.push_back(snapshot["status"]); });
  const auto set_status = [&](const char* status) {
    std::lock_guard guard(content->lock);
    content->state.status = status;
  };

  // One thread builds the older state and is held up before publishing it; another builds and
  // publishes the newer state meanwhile.
  set_status("loading");
  // Taken before the status changes, so it has an earlier place in the numbering than the one that
  // notify_content_changed builds next.
  NumberedSnapshot older = numbered_content_snapshot(*content);
  set_status("ready");
  // Each thread is joined before the next starts, so the order is certain and the vector needs no
  // lock of its own.
  std::thread([&] { notify_content_changed(*content); }).join();
  std::thread([&] { publish_content_snapshot(*content, std::move(older)); }).join();
  EXPECT_EQ(published, (std::vector<std::string>{"ready"}));

  // Later changes publish again.
  set_status("offline");
  // Dropping the late snapshot must not block the ones after it.
  notify_content_changed(*content);
  EXPECT_EQ(published, (std::vector<std::string>{"ready", "offline"}));
}

// A toy is due when its installed copy is out of date or when it is waited for and not installed.
// A running download, an earlier error or a lack of support rules it out.
TEST(ToysToDownload, PicksChangedInstalledToysAndWaitedForOnes) {
  const TestSigner signer;
  LibraryFolder library(&signer);
  Content& content = library.content();
  const Json envelope = signer.envelope(testing::catalog_of(Json::array()));
  Json preset_changed = sample_manifest("preset-changed", 4);
  preset_changed["files"]["presets"] = {{"amber", descriptor('a', 10, "png")}};

  struct Case {
    Json catalogue;                 // the catalogue's manifest
    std::optional<Json> installed;  // the installed manifest
    // Whether the id goes into the list passed to toys_to_download.
    bool waiting = false;
    bool downloading = false;
    bool failed = false;
    bool due = false;
  };
  const Json base = sample_manifest("same", 1);
  // The flags are waiting, downloading, failed and due, in that order. A rise from version 1 to 3
  // is due; a fall from 5 to 1 is due only if the files differ too. A preset that changed, or that
  // just one side has, is due at an equal version. An installed version given as the text "9" does
  // not count as newer than 2. "same" is waited for but already up to date, so it is not due.
  const Case cases[] = {
      {base, base, true, false, false, false},
      {with(sample_manifest("version-rose", 2), {{"version", 3}}),
       sample_manifest("version-rose", 2), false, false, false, true},
      {with(sample_manifest("version-fell", 2), {{"version", 1}}),
       with(sample_manifest("version-fell", 2), {{"version", 5}}), false, false, false, false},
      {with(sample_manifest("version-fell-files", 2), {{"version", 1}}),
       with(sample_manifest("version-fell-files", 3), {{"version", 5}}), false, false, false, true},
      {preset_changed,
       with(preset_changed,
            {{"files", with(preset_changed["files"],
                            {{"presets", {{"amber", descriptor('b', 10, "png")}}}})}}),
       false, false, false, true},
      {with(sample_manifest("preset-added", 5), {}),
       with(sample_manifest("preset-added", 5),
            {{"files", with(sample_manifest("x", 5)["files"],
                            {{"presets", {{"amber", descriptor('c', 10, "png")}}}})}}),
       false, false, false, true},
      {with(sample_manifest("installed-text-version", 6), {{"version", 2}}),
       with(sample_manifest("installed-text-version", 6), {{"version", "9"}}), false, false, false,
       true},
      {sample_manifest("waited", 7), std::nullopt, true, false, false, true},
      {sample_manifest("not-waited", 8), std::nullopt, false, false, false, false},
      {sample_manifest("waited-running", 9), std::nullopt, true, true, false, false},
      {sample_manifest("waited-failed", 10), std::nullopt, true, false, true, false},
      {with(sample_manifest("changed-failed", 11), {{"version", 9}}),
       sample_manifest("changed-failed", 11), false, false, true, false},
      {with(sample_manifest("too-new", 12), {{"minApp", "3.0.0"}}), std::nullopt, true, false,
       false, false},
  };
  Json toys = Json::array();
  // Starts with an id that no catalogue toy has. It never enters expected, so the call must pass
  // over it.
  std::vector<std::string> waiting{"not-in-catalogue"};
  // Filled in the order of the cases, which is also the catalogue's, so the comparison checks the
  // order of the result as well as its members.
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    const std::string id = c.catalogue["id"];
    toys.push_back(c.catalogue);
    if (c.installed) testing::mark_installed(content, envelope, *c.installed);
    if (c.waiting) waiting.push_back(id);
    std::lock_guard guard(content.lock);
    // An entry with default fields is enough: that a download exists is what holds the toy back,
    // whatever its phase.
    if (c.downloading) content.state.downloads[id] = DownloadEntry{};
    if (c.failed) content.state.errors[id] = "Invalid GLB model";
    if (c.due) expected.push_back(id);
  }
  toys.push_back(Json{{"id", 5}, {"behavior", "spinner"}});  // no text id: never due
  set_catalog(content, toys);
  EXPECT_EQ(toys_to_download(content, waiting), expected);
}

}  // namespace
}  // namespace tumblora
