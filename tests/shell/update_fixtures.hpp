// Shared pieces of the update tests: a signing key made from a fixed seed with minisign-format
// key and signature files, update packages built in memory, an installed application folder, a
// loopback update server, and an application with `Engine` and `Updates` registered.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "engine/engine.hpp"
#include "support/loopback_server.hpp"
#include "support/recording_desktop.hpp"
#include "support/runtime.hpp"
#include "support/temp_profile.hpp"
#include "support/test_waits.hpp"
#include "support/timings.hpp"
#include "updates/updates.hpp"

namespace tumblora::update_testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs a task on the shared runtime and waits for its result.
template <class T>
T run_task(asio::awaitable<T> task) {
  return asio::co_spawn(Runtime::shared().io(), std::move(task), asio::use_future).get();
}

template <class T>
std::future<T> spawn_task(asio::awaitable<T> task) {
  return asio::co_spawn(Runtime::shared().io(), std::move(task), asio::use_future);
}

using testing::eventually;

// An Ed25519 key from a fixed seed, with a minisign key id.
class SigningKey {
 public:
  SigningKey(unsigned char seed_byte, std::array<unsigned char, 8> key_id);

  // Base64 of the minisign public-key file: the form of the update public key setting.
  std::string public_key_setting() const;
  // Base64 of a minisign signature file over the bytes ("ED": over their BLAKE2b-512 digest).
  std::string sign(
      std::string_view message, bool prehashed = true,
      std::string trusted_comment = "timestamp:1700000000\tfile:tumblora.tar.gz") const;
  // The same, with a different trusted comment put in after signing.
  std::string sign_with_forged_comment(std::string_view message) const;
  // A release's signature: its trusted comment names the version and the package file.
  std::string sign_release(std::string_view message, const std::string& version,
                           const std::string& file, bool prehashed = true) const;

 private:
  std::string signature_file(std::string_view message, bool prehashed, std::string trusted_comment,
                             std::string shown_comment) const;
  std::array<unsigned char, 8> key_id_;
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

struct PackageEntry {
  enum class Kind { file, folder, symlink, hardlink, fifo };
  std::string path;
  Kind kind = Kind::file;
  std::string content;
  unsigned mode = 0644;
  std::string link_target;
  // A sparse file: this many bytes of hole before the content.
  uint64_t hole = 0;
};

// The trusted comment of a release's signature: "timestamp:…", "file:<file>", "version:<version>".
std::string release_comment(const std::string& version, const std::string& file);

// A gzip-compressed tar of the entries, in order.
std::string make_package(const std::vector<PackageEntry>& entries);

// The files of a good application folder for version `version`.
std::vector<PackageEntry> application_files(const std::string& version);

// An application installed at <root>/versions/0.3.5 with <root>/current pointing at it.
class InstalledApplication {
 public:
  InstalledApplication();
  InstallLayout layout() const;
  const fs::path& root() const { return root_; }
  // The target of "current".
  fs::path current_target() const;
  // The names in "versions", sorted.
  std::vector<std::string> version_folders() const;
  void add_version(const std::string& version);

 private:
  testing::TempFolder folder_;
  fs::path root_;
};

// A gate a server handler waits at until the test opens it (or a generous limit passes).
class Gate {
 public:
  void open();
  bool wait();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

struct CannedAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// The update server: the manifest at the endpoint's path and packages under "/packages/".
class UpdateServer {
 public:
  UpdateServer();
  explicit UpdateServer(const testing::TestTls& tls);

  // Routes of a test's own are added here before start().
  httplib::Server& server() { return server_.server(); }
  void start();

  // The answers to successive manifest requests; the last one repeats.
  void set_manifest_answers(std::vector<CannedAnswer> answers);
  void set_manifest(int status, std::string body);
  void offer(const std::string& version, const std::string& url, const std::string& signature);
  void set_package(const std::string& name, int status, std::string bytes);
  // Manifest requests wait at this gate first while `hold_manifest` is set.
  void hold_manifest(std::shared_ptr<Gate> gate);

  int manifest_requests() const;
  std::string endpoint() const;  // with the {{target}} and {{arch}} placeholders
  std::string package_url(const std::string& name) const;
  // The server's address joined with a path ("/slow/package.tar.gz").
  std::string url(const std::string& path) const;

 private:
  void add_routes();
  testing::LoopbackServer server_;
  mutable std::mutex lock_;
  std::vector<CannedAnswer> manifest_answers_;
  std::map<std::string, CannedAnswer> packages_;
  std::shared_ptr<Gate> manifest_gate_;
  int manifest_requests_ = 0;
};

// The manifest {"version", "url", "signature", "notes", "pubDate"}.
std::string manifest_text(const std::string& version, const std::string& url,
                          const std::string& signature);

// An application with a recording desktop, a registered `Engine` and (after make_updates) a
// registered `Updates`, with an installed application folder and a signing key. Timings restored
// after each test.
class UpdateTest : public ::testing::Test {
 protected:
  UpdateTest();
  ~UpdateTest() override;

  // Registers `Updates` for the server and key (the stop step and the restart are recorded
  // unless given).
  void make_updates(std::optional<UpdateHooks> hooks = std::nullopt,
                    std::optional<std::string> public_key = std::nullopt);

  // Every published "update" value, in order.
  std::vector<Json> update_publications() const;
  Json current_update() const;
  void check(bool user_initiated);
  CommandAnswer install();

  std::vector<std::vector<std::string>> restarts() const;
  int stops() const;

  testing::TempFolder scratch_;
  std::shared_ptr<testing::RecordingDesktop> desktop_ =
      std::make_shared<testing::RecordingDesktop>();
  AppHandle app_{desktop_};
  EnginePtr engine_;
  SigningKey key_{7, {1, 2, 3, 4, 5, 6, 7, 8}};
  InstalledApplication installed_;
  std::optional<testing::TestTls> tls_;
  std::unique_ptr<UpdateServer> server_;

 private:
  Timings saved_timings_;
  mutable std::mutex record_lock_;
  std::vector<std::vector<std::string>> restarts_;
  int stops_ = 0;
};

}  // namespace tumblora::update_testing
