// A listing of the content folder that fails partway, on a download thread. The folder is watched
// with fanotify permission events (as an access-control service would), allowing each listing's
// first read of the folder and refusing the next: the listing then fails after its first batch of
// entries, where the throwing form of std::filesystem::directory_iterator throws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "content/catalog_refresh.hpp"
#include "content/content_commands.hpp"
#include "content/content_fixtures.hpp"
#include "content/content_server.hpp"
#include "content/library_fixtures.hpp"
#include "content/served_library.hpp"
#include "engine/engine.hpp"
#include "support/recording_desktop.hpp"

namespace tumblora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

template <class T>
T run_task(asio::awaitable<T> task) {
  return asio::co_spawn(Runtime::shared().io(), std::move(task), asio::use_future).get();
}

// Answers the fanotify read-permission events of one folder: allows one read, refuses the next,
// and so on. Every listing reads the folder at least twice (the last read finds its end), so each
// listing of a small folder gets its entries and then fails.
class RefusedListings {
 public:
  // Nothing when this process may not watch permission events (it needs CAP_SYS_ADMIN).
  static std::unique_ptr<RefusedListings> watch(const fs::path& folder) {
    const int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::fanotify_mark(fd, FAN_MARK_ADD, FAN_ACCESS_PERM | FAN_ONDIR, AT_FDCWD, folder.c_str()) !=
        0) {
      ::close(fd);
      return nullptr;
    }
    return std::unique_ptr<RefusedListings>(new RefusedListings(fd));
  }

  // Closing the fanotify descriptor lets every waiting read through.
  ~RefusedListings() {
    stop_ = true;
    listener_.join();
    ::close(fd_);
  }

  int refused() const { return refused_; }

 private:
  explicit RefusedListings(int fd) : fd_(fd), listener_([this] { answer(); }) {}

  void answer() {
    alignas(fanotify_event_metadata) char buffer[4096];
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      if (length <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        const bool refuse = answered_++ % 2 == 1;
        const fanotify_response response{event->fd,
                                         static_cast<__u32>(refuse ? FAN_DENY : FAN_ALLOW)};
        if (::write(fd_, &response, sizeof response) == sizeof response && refuse) ++refused_;
        if (event->fd >= 0) ::close(event->fd);
      }
    }
  }

  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<int> refused_{0};
  int answered_ = 0;
  std::thread listener_;
};

// The download command counts the models already in the content folder before it fetches: its
// walk of the folder runs on the download's own thread, where a throw would end the process.
TEST(RefusedListing, DownloadGoesOnWhenTheContentFolderListingFailsPartway) {
  ServedLibrary library;
  const ContentPtr& content = library.content;
  const EnginePtr engine = create_engine(AppHandle(std::make_shared<RecordingDesktop>()),
                                         library.folder.path() / "profile");
  const Json toy = sample_manifest("whirl", 1);
  library.serve_files(toy, 1);
  library.serve_catalog(Json::array({toy}));
  library.refresh();
  ASSERT_EQ(content->state.status, "ready");
  // A model already held, counted before the listing fails.
  { std::ofstream(content->content_dir / "held.glb") << "glTF"; }

  const auto refusals = RefusedListings::watch(content->content_dir);
  if (!refusals) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
  // The listing fails after its first entries: the throwing form throws.
  EXPECT_THROW(
      {
        for (const auto& entry : fs::directory_iterator(content->content_dir)) (void)entry;
      },
      fs::filesystem_error);
  const int refused_before = refusals->refused();

  std::vector<std::string> events;
  ContentEventSink sink = [&events](std::string_view event, Json) { events.emplace_back(event); };
  const Json reply = run_task(content_download(engine, content, library.fetcher, sink, "whirl"));
  EXPECT_GT(refusals->refused(), refused_before) << "the download's walk was not refused";
  // Downloaded and installed; no engine runs here to take the registration.
  EXPECT_EQ(reply,
            (Json{{"error", "This toy couldn't be set up. Try again later."}, {"ok", false}}));
  EXPECT_TRUE(content->state.installed.contains("whirl"));
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace tumblora
