#include "content/toy_download.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "content/catalog_refresh.hpp"
#include "content/content_fixtures.hpp"
#include "content/content_server.hpp"
#include "content/library_fixtures.hpp"
#include "content/served_library.hpp"
#include "content/toy_removal.hpp"
#include "support/json_store.hpp"
#include "support/timings.hpp"

namespace tumblora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A served library whose catalogue holds one toy with a model of a large binary part, so its body
// arrives in many chunks.
struct DownloadSetup : ServedLibrary {
  std::string model = glb_bytes(R"({"asset":{"version":"2.0"}})", 200'000);
  Json manifest = sample_manifest("whirl", 1);

  DownloadSetup() { manifest["files"]["model"] = content_file(model, "glb"); }
  std::string model_path() const { return manifest["files"]["model"]["path"]; }
  std::string preview_path() const { return manifest["files"]["preview"]["path"]; }
  void serve(uint64_t release = 1) {
    serve_file(manifest["files"]["model"], model);
    serve_file(manifest["files"]["preview"], sample_preview_bytes(1));
    serve_catalog(Json::array({manifest}), release);
    refresh();
    ASSERT_EQ(content->state.status, "ready");
  }
  DownloadResult download() { return download_toy(*content, fetcher, "whirl"); }
  fs::path file(const Json& descriptor) const {
    return content->content_dir / file_name_of(descriptor);
  }
  std::vector<std::string> part_files() const {
    std::vector<std::string> parts;
    for (const auto& entry : fs::directory_iterator(content->content_dir)) {
      if (entry.path().string().ends_with(".part")) parts.push_back(entry.path().filename());
    }
    return parts;
  }
  std::optional<std::string> error_of(const std::string& id) {
    std::lock_guard guard(content->lock);
    auto it = content->state.errors.find(id);
    if (it == content->state.errors.end()) return std::nullopt;
    return it->second;
  }
};

class ToyDownload : public ::testing::Test {
 protected:
  ToyDownload() : saved_(timings()) {}
  ~ToyDownload() override { timings() = saved_; }
  Timings saved_;
};

TEST_F(ToyDownload, DownloadsVerifiesInstallsAndPublishesProgress) {
  timings().download_progress_interval = std::chrono::milliseconds(0);
  DownloadSetup setup;
  setup.server.set_chunk(4096);
  setup.serve();
  const size_t before = setup.snapshots.count();

  const DownloadResult result = setup.download();
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ((*result.definition)["id"], "whirl");
  EXPECT_EQ((*result.definition)["model_path"],
            setup.file(setup.manifest["files"]["model"]).string());
  EXPECT_EQ(read_text(setup.file(setup.manifest["files"]["model"])), setup.model);
  EXPECT_EQ(read_text(setup.file(setup.manifest["files"]["preview"])), sample_preview_bytes(1));
  EXPECT_TRUE(setup.part_files().empty());

  const auto records = read_json_file(setup.content->content_dir / "installed.json");
  ASSERT_TRUE(records);
  EXPECT_EQ(*records, Json::array({install_record(*setup.content->state.envelope, "whirl")}));
  const auto index = read_json_file(setup.content->content_dir / "godot-index.json");
  ASSERT_TRUE(index);
  EXPECT_EQ((*index)["toys"], Json::array({*result.definition}));

  // Rising progress while downloading, then "verifying", and the toy installed at the end.
  double last = -1;
  bool verifying = false;
  size_t progress_steps = 0;
  const auto snapshots = setup.snapshots.all();
  for (size_t i = before; i < snapshots.size(); ++i) {
    const Json& toy = snapshots[i]["toys"][0];
    if (toy["phase"] == "downloading") {
      EXPECT_GE(toy["progress"].get<double>(), last);
      if (toy["progress"].get<double>() > last) ++progress_steps;
      last = toy["progress"].get<double>();
    }
    if (toy["phase"] == "verifying") verifying = true;
  }
  EXPECT_GT(progress_steps, 3u);
  EXPECT_GT(last, 0.0);
  EXPECT_LE(last, 1.0);
  EXPECT_TRUE(verifying);
  EXPECT_EQ(snapshots.back()["toys"][0]["phase"], "installed");
}

TEST_F(ToyDownload, UpToDateToyFetchesNothingWhileItsFilesAreOnDisk) {
  DownloadSetup setup;
  setup.serve();
  ASSERT_TRUE(setup.download());
  const size_t requests = setup.server.requests().size();
  const size_t snapshots = setup.snapshots.count();

  const DownloadResult again = setup.download();
  ASSERT_TRUE(again) << again.error;
  EXPECT_EQ(setup.server.requests().size(), requests);
  EXPECT_EQ(setup.snapshots.count(), snapshots);

  // With the model gone the short-cut no longer holds: the missing file is fetched again.
  fs::remove(setup.file(setup.manifest["files"]["model"]));
  ASSERT_TRUE(setup.download());
  EXPECT_EQ(setup.server.count("/" + setup.model_path()), 2u);
  EXPECT_EQ(setup.server.count("/" + setup.preview_path()), 1u);
  EXPECT_TRUE(fs::exists(setup.file(setup.manifest["files"]["model"])));
}

TEST_F(ToyDownload, FailuresGiveTheirTextsAndLeaveNoPartFile) {
  struct Case {
    const char* name;
    std::function<void(DownloadSetup&)> serve;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"not found", [](DownloadSetup& s) { s.server.answer_status(s.model_path(), 404); },
       "Content server returned HTTP 404"},
      {"moved", [](DownloadSetup& s) { s.server.answer_status(s.model_path(), 301); },
       "Content server returned HTTP 301"},
      {"longer than declared",
       [](DownloadSetup& s) { s.server.put(s.model_path(), s.model + "x"); },
       "Downloaded file exceeds its declared size"},
      {"shorter than declared",
       [](DownloadSetup& s) { s.server.put(s.model_path(), s.model.substr(1)); },
       "Model checksum verification failed"},
      {"digest mismatch",
       [](DownloadSetup& s) {
         std::string other = s.model;
         other.back() ^= 1;
         s.server.put(s.model_path(), other);
       },
       "Model checksum verification failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadSetup setup;
    setup.serve();
    c.serve(setup);
    const DownloadResult result = setup.download();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(setup.error_of("whirl"), c.error);
    EXPECT_TRUE(setup.content->state.downloads.empty());
    EXPECT_FALSE(setup.content->state.installed.contains("whirl"));
    EXPECT_FALSE(fs::exists(setup.file(setup.manifest["files"]["model"])));
    EXPECT_TRUE(setup.part_files().empty());
    EXPECT_EQ(setup.server.count("/redirect-target"), 0u);
  }
}

TEST_F(ToyDownload, CacheLimitCountsModelsInTheFolderAndTheBytesToFetch) {
  for (const int spare : {0, -1}) {
    SCOPED_TRACE(spare);
    DownloadSetup setup;
    setup.serve();
    // The refresh already placed the preview: only the model is still to fetch.
    ASSERT_TRUE(fs::exists(setup.file(setup.manifest["files"]["preview"])));
    const uint64_t needed = setup.model.size();
    // A sparse file stands for the models already held.
    const fs::path held = setup.content->content_dir / "held.glb";
    { std::ofstream create(held); }
    fs::resize_file(held, kContentCacheLimit - needed + static_cast<uint64_t>(-spare));
    const DownloadResult result = setup.download();
    if (spare == 0) {
      EXPECT_TRUE(result) << result.error;
    } else {
      EXPECT_EQ(result.error, "Content cache reached its 512 MB limit");
      EXPECT_EQ(setup.server.count("/" + setup.model_path()), 0u);
    }
  }
}

TEST_F(ToyDownload, CancelMidBodyStopsWithoutAnErrorOrPartFile) {
  DownloadSetup setup;
  setup.serve();
  setup.server.pause_after(setup.model_path(), 100'000);
  DownloadResult result;
  std::thread download([&] { result = setup.download(); });
  ASSERT_TRUE(setup.server.wait_paused());
  cancel_download(*setup.content, "whirl");
  setup.server.release();
  download.join();
  EXPECT_EQ(result.error, "Download cancelled");
  EXPECT_FALSE(setup.error_of("whirl"));
  EXPECT_TRUE(setup.content->state.downloads.empty());
  EXPECT_FALSE(setup.content->state.installed.contains("whirl"));
  EXPECT_TRUE(setup.part_files().empty());
  EXPECT_FALSE(fs::exists(setup.file(setup.manifest["files"]["model"])));
}

// A server that stops sending mid-body: the file gives up after the stall limit (there is no
// limit on a file's whole length), leaves no part file, and a later try installs.
TEST_F(ToyDownload, AStalledBodyGivesUpAfterTheStallLimit) {
  timings().download_stall_limit = std::chrono::milliseconds(1000);
  DownloadSetup setup;
  setup.serve();
  setup.server.pause_after(setup.model_path(), 100'000);
  const DownloadResult stalled = setup.download();
  setup.server.release();
  EXPECT_FALSE(stalled);
  EXPECT_TRUE(stalled.error.starts_with("Operation too slow")) << stalled.error;
  EXPECT_EQ(setup.error_of("whirl"), stalled.error);
  EXPECT_FALSE(setup.content->state.installed.contains("whirl"));
  EXPECT_TRUE(setup.part_files().empty());

  const DownloadResult retried = setup.download();
  EXPECT_TRUE(retried) << retried.error;
  EXPECT_TRUE(setup.content->state.installed.contains("whirl"));
}

TEST_F(ToyDownload, CancelAfterTheLastChunkStillInstalls) {
  // Every chunk is published, so the snapshot that shows all bytes received comes while the
  // transfer of the last file is still being finished.
  timings().download_progress_interval = std::chrono::milliseconds(0);
  DownloadSetup setup;
  Content* library = nullptr;
  setup.content = create_content(setup.content->content_dir,
                                 test_content_config(setup.signer, setup.server.base_url()),
                                 "1.0.0", [&](const Json& snapshot) {
                                   for (const Json& toy : snapshot["toys"]) {
                                     if (toy["id"] == "whirl" && toy["progress"] == 1.0) {
                                       cancel_download(*library, "whirl");
                                     }
                                   }
                                 });
  library = setup.content.get();
  setup.serve();
  const DownloadResult result = setup.download();
  EXPECT_TRUE(result) << result.error;
  EXPECT_TRUE(setup.content->state.installed.contains("whirl"));
  EXPECT_FALSE(setup.error_of("whirl"));
  EXPECT_TRUE(fs::exists(setup.file(setup.manifest["files"]["model"])));
  EXPECT_TRUE(setup.part_files().empty());
}

TEST_F(ToyDownload, RefusalsChangeNothing) {
  DownloadSetup setup;
  setup.manifest["minApp"] = "2.0.0";
  setup.serve();
  EXPECT_EQ(setup.download().error, "This toy needs a newer version of Tumblora.");
  EXPECT_EQ(download_toy(*setup.content, setup.fetcher, "other").error,
            "Toy is not in the verified catalog");
  {
    std::lock_guard guard(setup.content->lock);
    setup.content->state.downloads["whirl"] = DownloadEntry{};
  }
  EXPECT_EQ(setup.download().error, "This toy is already downloading.");
  EXPECT_FALSE(setup.error_of("whirl"));
  EXPECT_EQ(setup.server.count("/" + setup.model_path()), 0u);
}

TEST_F(ToyDownload, NewModelReplacesAnUnsharedOldOne) {
  DownloadSetup setup;
  setup.serve();
  ASSERT_TRUE(setup.download());
  const fs::path old_model = setup.file(setup.manifest["files"]["model"]);
  setup.model = glb_bytes(R"({"asset":{"version":"2.0"}})", 1000);
  setup.manifest["files"]["model"] = content_file(setup.model, "glb");
  setup.manifest["version"] = setup.manifest["version"].get<int>() + 1;
  setup.serve(2);
  ASSERT_TRUE(setup.download());
  EXPECT_FALSE(fs::exists(old_model));
  EXPECT_TRUE(fs::exists(setup.file(setup.manifest["files"]["model"])));
}

TEST_F(ToyDownload, ReplacedModelStaysUntilTheIndexNamesTheNewOne) {
  DownloadSetup setup;
  setup.serve();
  ASSERT_TRUE(setup.download());
  const fs::path old_model = setup.file(setup.manifest["files"]["model"]);
  setup.model = glb_bytes(R"({"asset":{"version":"2.0"}})", 1000);
  setup.manifest["files"]["model"] = content_file(setup.model, "glb");
  setup.manifest["version"] = setup.manifest["version"].get<int>() + 1;
  setup.serve(2);

  // installed.json's temporary sibling as a pipe holds the index save at its first write: what
  // a stop at that moment would leave on disk is what this test sees.
  const fs::path held = setup.content->content_dir / "installed.tmp";
  ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
  DownloadResult result;
  std::thread download([&] { result = setup.download(); });
  std::ifstream reader(held, std::ios::binary);  // opens once the save has begun
  EXPECT_TRUE(fs::exists(old_model));
  const std::string written((std::istreambuf_iterator<char>(reader)), {});
  download.join();
  EXPECT_TRUE(result) << result.error;
  EXPECT_NE(written.find(R"("id":"whirl")"), std::string::npos);
  EXPECT_FALSE(fs::exists(old_model));
  EXPECT_TRUE(fs::exists(setup.file(setup.manifest["files"]["model"])));
}

}  // namespace
}  // namespace tumblora
