// An HTTPS content server on 127.0.0.1 for the library's tests: files by path, answers of other
// statuses, a body that pauses mid-way until released, and the log of every request.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/temp_profile.hpp"
#include "support/test_tls.hpp"

namespace tumblora::testing {

class ContentServer {
 public:
  ContentServer();
  ~ContentServer();  // releases a paused body first

  std::string base_url() const { return server_->base_url(); }
  const std::filesystem::path& ca_file() const { return tls_.ca_certificate; }

  // Serves the bytes under "/<path>" in chunks of `chunk` bytes.
  void put(const std::string& path, std::string bytes);
  // Answers "/<path>" with this status and a small body (a Location for 3xx).
  void answer_status(const std::string& path, int status);
  // Sends the first `first_bytes` of the file at "/<path>", then waits for release().
  void pause_after(const std::string& path, size_t first_bytes);
  // Announces `extra` bytes more than the file holds, sends the file, then holds the body open
  // until release() (or 30 s) and breaks off.
  void announce_longer(const std::string& path, size_t extra);
  // Waits until a paused body has sent its first part.
  bool wait_paused();
  void release();

  // The paths requested so far, in order ("/catalog.json", ...).
  std::vector<std::string> requests() const;
  size_t count(const std::string& path) const;
  void set_chunk(size_t chunk) { chunk_ = chunk; }

 private:
  TempFolder folder_;
  TestTls tls_;
  std::unique_ptr<LoopbackServer> server_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, std::string> files_;
  std::map<std::string, int> statuses_;
  std::map<std::string, size_t> pauses_;
  std::map<std::string, size_t> extras_;
  std::vector<std::string> requests_;
  bool paused_ = false;
  bool released_ = false;
  size_t chunk_ = 16384;
};

}  // namespace tumblora::testing
