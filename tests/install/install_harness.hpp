// The install and update test's real parts: a temporary home with its own data, configuration and
// runtime folders, the release scripts run in it, a loopback update server, and the installed
// program started through its launcher under a private session bus and driven through the test
// build's control socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_profile.hpp"
#include "support/test_tls.hpp"

namespace tumblora::install_testing {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

struct Finished {
  int code = -1;
  std::string output;  // standard output and error together
};

// Runs a program to its end (at most two minutes).
Finished run_program(const std::vector<std::string>& arguments, const Environment& environment);

// A home folder of the test's own: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR point
// into it; the display is the test's.
class TestHome {
 public:
  TestHome();
  const fs::path& home() const { return home_; }
  fs::path data() const { return home_ / ".local" / "share"; }
  fs::path config() const { return home_ / ".config"; }
  fs::path install_root() const { return data() / "tumblora-app"; }
  fs::path launcher() const { return home_ / ".local" / "bin" / "tumblora"; }
  fs::path scratch() const { return folder_.path() / "scratch"; }
  Environment environment(const Environment& extra = {}) const;

  // The release scripts with VERSION and PROGRAM set; their output on failure.
  Finished install(const std::string& version, const fs::path& program) const;
  Finished uninstall() const;
  Finished package(const std::string& version, const fs::path& program, const fs::path& secret_key,
                   const fs::path& output, const std::string& url_base) const;
  // A key pair made by Debian's minisign (`minisign -G -W`: no password), the public key beside
  // the secret one as "<secret key>.pub"; gives the update public key setting as the build's
  // configuration makes it from that .pub file.
  std::string generate_key(const fs::path& secret_key) const;
  // The build's conversion of an update public key (UPDATE_PUBKEY) into the program's setting.
  Finished key_setting(const std::string& value) const;
  Finished sign_tool(const std::vector<std::string>& arguments) const;
  Finished minisign(const std::vector<std::string>& arguments) const;

 private:
  testing::TempFolder folder_;
  fs::path home_;
};

// The update server, over HTTPS with a test authority: the manifest at the endpoint and files from
// a folder under "/packages/".
class UpdateServer {
 public:
  UpdateServer(fs::path packages, const testing::TestTls& tls);
  void set_manifest(std::string text);
  std::string endpoint() const;      // the template, with {{target}} and {{arch}}
  std::string package_base() const;  // the address of "/packages"
  int manifest_requests() const;

 private:
  testing::LoopbackServer server_;
  fs::path packages_;
  mutable std::mutex lock_;
  std::string manifest_;
  int manifest_requests_ = 0;
};

// The installed program, started as `<launcher> --autostart` in a private session bus; the whole
// process group ends with the object.
class RunningApp {
 public:
  RunningApp(const TestHome& home, Environment extra);
  ~RunningApp();
  RunningApp(const RunningApp&) = delete;
  RunningApp& operator=(const RunningApp&) = delete;

  // One request on the control socket; nothing when no answer came (not listening yet, or the
  // process was replaced while the call ran).
  std::optional<Json> request(const Json& line) const;
  // Waits until the control socket answers; false after the limit.
  bool wait_ready(std::chrono::seconds limit = std::chrono::seconds(60)) const;
  Json process() const;  // {"pid", "exe", "arguments"}
  Json snapshot() const;
  Json invoke(const std::string& name, const Json& args = Json::object()) const;
  // Standard output and error of everything the launcher started.
  std::string log() const;

 private:
  fs::path socket_;
  fs::path log_;
  pid_t group_ = -1;
};

// Whether a process with this id is alive (not ended, not a zombie).
bool process_alive(pid_t pid);

// The children of `parent` whose program is `program`.
std::vector<pid_t> children_running(pid_t parent, const fs::path& program);

}  // namespace tumblora::install_testing
