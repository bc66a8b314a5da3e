/*
 * Answers every GET from one handler, which looks the path up in maps the test fills and then
 * streams the body in chunks. The test's thread and the server's threads share the maps, the log
 * and the pause flags under lock_. paused_ and released_ are set once and never cleared, so one
 * release() also lets later bodies through.
 */
#include "content/content_server.hpp"

#include <chrono>

namespace tumblora::testing {

ContentServer::ContentServer()
    : tls_(make_test_tls(folder_.path())), server_(std::make_unique<LoopbackServer>(tls_)) {
  server_->server().Get(
      R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock guard(lock_);
        // Logged before the answer is chosen, so refused and missing paths count too.
        requests_.push_back(request.path);
        if (auto status = statuses_.find(request.path); status != statuses_.end()) {
          response.status = status->second;
          if (status->second >= 300 && status->second < 400) {
            response.set_header("Location", "/redirect-target");
          }
          response.set_content("status", "text/plain");
          return;
        }
        const auto file = files_.find(request.path);
        if (file == files_.end()) {
          response.status = 404;
          response.set_content("missing", "text/plain");
          return;
        }
        // Copied because the body is sent after the handler returns, when put() may already have
        // replaced the file.
        const std::string bytes = file->second;
        const auto pause = pauses_.find(request.path);
        // Without a pause the mark lies one past the end, an offset the body never reaches.
        const size_t pause_at = pause != pauses_.end() ? pause->second : bytes.size() + 1;
        const auto extra = extras_.find(request.path);
        const size_t announced = bytes.size() + (extra != extras_.end() ? extra->second : 0);
        const size_t chunk = chunk_;
        guard.unlock();
        response.set_content_provider(
            announced, "application/octet-stream",
            [this, bytes, pause_at, chunk](size_t offset, size_t, httplib::DataSink& sink) {
              if (offset == pause_at || offset >= bytes.size()) {
                std::unique_lock wait(lock_);
                paused_ = true;
                changed_.notify_all();
                // The predicate lets a release() that came earlier pass at once; after 30 seconds
                // the body goes on regardless.
                changed_.wait_for(wait, std::chrono::seconds(30), [this] { return released_; });
              }
              if (offset >= bytes.size()) return false;  // less than announced: break off
              size_t length = std::min(chunk, bytes.size() - offset);
              // Ends a chunk exactly at the mark, or the offset would jump over it. With chunks of
              // 16384 and a pause at 20000, it writes 16384, then 3616, then waits.
              if (offset < pause_at) length = std::min(length, pause_at - offset);
              return sink.write(bytes.data() + offset, length);
            });
      });
  server_->start();
}

ContentServer::~ContentServer() {
  release();
}

void ContentServer::put(const std::string& path, std::string bytes) {
  std::lock_guard guard(lock_);
  files_["/" + path] = std::move(bytes);
}

void ContentServer::answer_status(const std::string& path, int status) {
  std::lock_guard guard(lock_);
  statuses_["/" + path] = status;
}

void ContentServer::pause_after(const std::string& path, size_t first_bytes) {
  std::lock_guard guard(lock_);
  pauses_["/" + path] = first_bytes;
}

void ContentServer::announce_longer(const std::string& path, size_t extra) {
  std::lock_guard guard(lock_);
  extras_["/" + path] = extra;
}

bool ContentServer::wait_paused() {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, std::chrono::seconds(30), [this] { return paused_; });
}

void ContentServer::release() {
  std::lock_guard guard(lock_);
  released_ = true;
  changed_.notify_all();
}

std::vector<std::string> ContentServer::requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

// Takes the path with its leading slash, as logged, while put() and the other setters add the
// slash themselves.
size_t ContentServer::count(const std::string& path) const {
  std::lock_guard guard(lock_);
  size_t n = 0;
  for (const auto& requested : requests_) n += requested == path;
  return n;
}

}  // namespace tumblora::testing
