// The real program whose set-up fails at the tray step, after its engine (launched early, while
// the windows are built) has already connected: the start ends with "Failed to setup app", the
// engine was sent nothing, the first-run welcome is left for the next start, and no engine runs
// on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/temp_profile.hpp"
#include "tray_session.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;

// A session bus that takes connections and never answers them, until `fail` closes them all: the
// program's tray step waits on it, and fails when the test says so.
class StalledBus {
 public:
  explicit StalledBus(const std::filesystem::path& path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0) {
      throw std::runtime_error("stalled bus: " + std::string(std::strerror(errno)));
    }
    address_ = "unix:path=" + path.string();
    thread_ = std::thread([this] {
      for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::lock_guard guard(lock_);
        connections_.push_back(connection);
      }
    });
  }
  ~StalledBus() { fail(); }

  const std::string& address() const { return address_; }
  bool reached() {
    std::lock_guard guard(lock_);
    return !connections_.empty();
  }
  void fail() {
    if (!thread_.joinable()) return;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    std::lock_guard guard(lock_);
    for (int connection : connections_) ::close(connection);
    connections_.clear();
  }

 private:
  int listener_ = -1;
  std::string address_;
  std::thread thread_;
  std::mutex lock_;
  std::vector<int> connections_;
};

bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t state = text.rfind(')');
  return text.empty() || state == std::string::npos || text.substr(state + 2, 1) == "Z";
}

TEST(FailedSetupTest, LeavesTheEngineUndrivenAndTheWelcomeForTheNextStart) {
  testing::TraySession session;
  StalledBus bus(session.scratch() / "bus");
  const auto starts = session.scratch() / "starts.jsonl";
  const auto commands = session.scratch() / "engine-commands.txt";
  const auto environment = session.environment({
      {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
      {"TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE},
      {"TUMBLORA_STANDIN_RECORD", starts.string()},
      {"TUMBLORA_STANDIN_COMMANDS", commands.string()},
      // The welcome applies as on a user's first start.
      {"TUMBLORA_TEST", "1"},
      {"TUMBLORA_TEST_WELCOME", "1"},
  });
  testing::ChildProcess program({std::string(TUMBLORA_BINARY_DIR) + "/tumblora"}, environment,
                                session.scratch() / "program.log");

  // Set-up waits in its tray step while the engine, launched early, connects.
  ASSERT_TRUE(testing::wait_for([&] { return bus.reached(); })) << program.output();
  ASSERT_TRUE(testing::wait_for([&] {
    return session.engine_log().find("stand-in engine: connected") != std::string::npos;
  })) << program.output();
  // Time for an engine that is driven too early to be sent its first requests and the welcome.
  testing::wait_for([&] { return !testing::read_text(commands).empty(); }, 3s);
  bus.fail();

  EXPECT_EQ(program.wait_exit(60s), 1) << program.output();
  EXPECT_NE(program.output().find("Failed to setup app: no session bus"), std::string::npos)
      << program.output();
  EXPECT_EQ(testing::read_text(commands), "") << "the engine was driven by a failed start";
  EXPECT_FALSE(std::filesystem::exists(session.profile() / "welcomed"));

  std::istringstream lines(testing::read_text(starts));
  int engines = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto start = parse_json_limited(line);
    ASSERT_TRUE(start) << line;
    const auto pid = (*start)["pid"].get<pid_t>();
    ++engines;
    EXPECT_TRUE(testing::wait_for([&] { return process_gone(pid); }, 10s))
        << "an engine outlived the failed start";
    if (!process_gone(pid)) ::kill(pid, SIGKILL);
  }
  EXPECT_EQ(engines, 1);
}

}  // namespace
}  // namespace tumblora
