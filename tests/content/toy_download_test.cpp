#include "content/toy_download.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "content/catalog_refresh.hpp"
#include "content/content_fixtures.hpp"
#include "content/content_server.hpp"
#include "content/library_fixtures.hpp"
#include "content/library_load.hpp"
#include "content/served_library.hpp"
#include "content/toy_removal.hpp"
#include "support/json_store.hpp"
#include "support/small_disk.hpp"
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

// The record of a finished download cannot be saved (a full device reached through installed.json's
// temporary name, then a disk with room for the model only): the download fails with the system's
// text and no half install stays, neither in the library nor on disk. Once there is room again the
// download succeeds, and the toy is still there after a restart.
TEST_F(ToyDownload, RecordThatCannotBeSavedFailsTheDownloadAndInstallsNothing) {
  for (const bool small_disk : {false, true}) {
    SCOPED_TRACE(small_disk ? "full disk" : "full device");
    DownloadSetup setup;
    const fs::path& dir = setup.content->content_dir;
    std::optional<SmallDisk> disk;
    if (small_disk) {
      disk.emplace(dir, 4 << 20);
      if (!disk->mounted()) GTEST_SKIP() << "no right to mount a small disk";
    }
    setup.serve();
    const fs::path model = setup.file(setup.manifest["files"]["model"]);
    if (disk) {
      disk->fill(setup.model.size());
    } else {
      fs::create_symlink("/dev/full", dir / "installed.tmp");
    }

    const DownloadResult result = setup.download();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, "No space left on device");
    EXPECT_EQ(setup.error_of("whirl"), "No space left on device");
    EXPECT_TRUE(setup.content->state.downloads.empty());
    EXPECT_FALSE(setup.content->state.installed.contains("whirl"));
    const Json listed = setup.snapshots.last()["toys"][0];
    EXPECT_EQ(listed["phase"], "error");
    EXPECT_EQ(listed["installed"], false);
    EXPECT_FALSE(fs::exists(model));
    EXPECT_TRUE(setup.part_files().empty());
    for (const char* name : {"installed.tmp", "godot-index.tmp"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
    }
    EXPECT_EQ(read_json_file(dir / "installed.json").value_or(Json::array()), Json::array());

    if (disk) disk->make_room();
    const DownloadResult retry = setup.download();
    ASSERT_TRUE(retry) << retry.error;
    EXPECT_FALSE(setup.error_of("whirl"));
    const ContentPtr restarted =
        create_content(dir, test_content_config(setup.signer, setup.server.base_url()), "1.0.0",
                       [](const Json&) {});
    load_content(*restarted);
    EXPECT_TRUE(restarted->state.installed.contains("whirl"));
    EXPECT_TRUE(fs::exists(model));
  }
}

// An update whose record cannot be saved leaves the toy as it was installed before, old model
// included.
TEST_F(ToyDownload, UpdateThatCannotBeSavedKeepsThePreviousInstall) {
  DownloadSetup setup;
  setup.serve();
  ASSERT_TRUE(setup.download());
  const Json old_manifest = setup.manifest;
  const fs::path old_model = setup.file(old_manifest["files"]["model"]);
  setup.model = glb_bytes(R"({"asset":{"version":"2.0"}})", 1000);
  setup.manifest["files"]["model"] = content_file(setup.model, "glb");
  setup.manifest["version"] = setup.manifest["version"].get<int>() + 1;
  setup.serve(2);
  fs::create_symlink("/dev/full", setup.content->content_dir / "installed.tmp");

  const DownloadResult result = setup.download();
  EXPECT_EQ(result.error, "No space left on device");
  ASSERT_TRUE(setup.content->state.installed.contains("whirl"));
  EXPECT_EQ(setup.content->state.installed.at("whirl").manifest, old_manifest);
  EXPECT_TRUE(fs::exists(old_model));
  EXPECT_FALSE(fs::exists(setup.file(setup.manifest["files"]["model"])));
}

// A server announcing more bytes than the catalogue declares is refused at its headers, while it
// still holds the body open, rather than when the transfer reaches its time limit.
TEST_F(ToyDownload, AnnouncedLengthAboveTheDeclaredSizeFailsAtOnce) {
  DownloadSetup setup;
  setup.serve();
  setup.server.announce_longer(setup.model_path(), 1);
  const DownloadResult result = setup.download();
  EXPECT_EQ(result.error, "Downloaded file exceeds its declared size");
  EXPECT_EQ(setup.error_of("whirl"), "Downloaded file exceeds its declared size");
  EXPECT_FALSE(fs::exists(setup.file(setup.manifest["files"]["model"])));
  EXPECT_TRUE(setup.part_files().empty());
}

// Pages of the file the page cache still has to write to the disk; nothing when the system
// cannot tell (cachestat came with Linux 6.5).
std::optional<uint64_t> unwritten_pages(const fs::path& path) {
  struct Range {
    uint64_t offset;
    uint64_t length;
  } range{0, 0};
  struct Counts {
    uint64_t cached, dirty, writeback, evicted, recently_evicted;
  } counts{};
  constexpr long kCachestat = 451;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const long status = ::syscall(kCachestat, fd, &range, &counts, 0);
  ::close(fd);
  if (status != 0) return std::nullopt;
  return counts.dirty + counts.writeback;
}

// The model is on the disk by the time the record naming it is written, so a power cut cannot
// leave a record whose model is empty.
TEST_F(ToyDownload, ModelIsOnTheDiskBeforeItsRecordIsWritten) {
  DownloadSetup setup;
  setup.serve();
  const fs::path& dir = setup.content->content_dir;
  // The check needs a disk whose page cache shows a fresh unflushed file as unwritten.
  write_text(dir / "probe", std::string(65536, 'p'));
  const auto probe = unwritten_pages(dir / "probe");
  if (!probe || *probe == 0) GTEST_SKIP() << "the page cache does not show unwritten pages here";

  // installed.json's temporary sibling as a pipe holds the record's save at its first write.
  const fs::path held = dir / "installed.tmp";
  ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
  DownloadResult result;
  std::thread download([&] { result = setup.download(); });
  std::optional<uint64_t> model_pages;
  {
    std::ifstream reader(held, std::ios::binary);  // opens once the save has begun
    model_pages = unwritten_pages(setup.file(setup.manifest["files"]["model"]));
    const std::string written((std::istreambuf_iterator<char>(reader)), {});
    EXPECT_NE(written.find(R"("id":"whirl")"), std::string::npos);
  }
  download.join();
  EXPECT_TRUE(result) << result.error;
  EXPECT_EQ(model_pages, 0u);
}

}  // namespace
}  // namespace tumblora
