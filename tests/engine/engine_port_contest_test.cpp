// Other local processes that reach the engine's port before the engine does: a connection that
// sends nothing, or a hello with a wrong token, is closed and cannot keep the engine out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "engine/engine_requests.hpp"
#include "support/engine_harness.hpp"

extern char** environ;

namespace tumblora {
namespace {

using testing::control_port_of;
using testing::eventually;
using testing::process_alive;
using namespace std::chrono_literals;

// A process of its own that connects to the port, sends `hello` (perhaps nothing), and reports
// "connected" and, once the application has closed the connection, "closed".
class Interloper {
 public:
  Interloper(uint16_t port, const std::string& hello, const std::filesystem::path& output)
      : output_(output) {
    const std::string script =
        "exec 3<>\"/dev/tcp/127.0.0.1/$0\" || exit 9; printf '%s' \"$1\" >&3; echo connected; "
        "cat <&3 >/dev/null; echo closed";
    std::vector<std::string> arguments = {"bash", "-c", script, std::to_string(port), hello};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int spawned = posix_spawnp(&pid_, "bash", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("bash could not be started");
  }
  ~Interloper() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Interloper(const Interloper&) = delete;
  Interloper& operator=(const Interloper&) = delete;

  bool reported(const std::string& word) const {
    return testing::read_text(output_).find(word + "\n") != std::string::npos;
  }

 private:
  std::filesystem::path output_;
  pid_t pid_ = -1;
};

class EnginePortContest : public testing::EngineHarness {
 protected:
  // Lets the held-back stand-in connect.
  void let_engine_connect() {
    const int fd = ::open(go_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
  }

  std::filesystem::path go_ = scratch_.path() / "go";
};

TEST_F(EnginePortContest, ConnectionsWithoutTheTokenDoNotKeepTheEngineOut) {
  const std::string wrong_hello = R"({"event":"hello","token":")" + std::string(64, '0') + "\"}\n";
  const struct Case {
    const char* name;
    std::vector<std::string> hellos;  // one interloper each, connected in this order
  } cases[] = {
      {"silent", {""}},
      {"wrong token", {wrong_hello}},
      {"silent then wrong token", {"", wrong_hello}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(go_);
    ASSERT_EQ(::mkfifo(go_.c_str(), 0600), 0);
    std::filesystem::remove(record_path_);
    environment_.set("TUMBLORA_STANDIN_CONNECT_AFTER", go_.string());
    launch();
    ASSERT_TRUE(eventually([&] { return starts().size() == 1; }));
    const Json start = starts()[0];
    const uint16_t port = control_port_of(start);
    ASSERT_NE(port, 0);

    std::vector<std::unique_ptr<Interloper>> interlopers;
    for (size_t i = 0; i < c.hellos.size(); ++i) {
      interlopers.push_back(std::make_unique<Interloper>(
          port, c.hellos[i], scratch_.path() / ("interloper-" + std::to_string(i))));
      ASSERT_TRUE(eventually([&] { return interlopers.back()->reported("connected"); }));
    }
    for (size_t i = 0; i < c.hellos.size(); ++i) {
      // A wrong hello is closed at once, before the engine has even tried, and costs it nothing.
      if (c.hellos[i].empty()) continue;
      EXPECT_TRUE(eventually([&] { return interlopers[i]->reported("closed"); }));
    }
    EXPECT_TRUE(running());
    EXPECT_TRUE(process_alive(start["pid"].get<int64_t>()));

    let_engine_connect();
    ASSERT_TRUE(wait_ready()) << engine_log();
    EXPECT_EQ(request(Json{{"kind", "gravity"}, {"enabled", false}})["ok"], true);
    // Once the engine has proven itself every other connection is closed.
    for (auto& interloper : interlopers) {
      EXPECT_TRUE(eventually([&] { return interloper->reported("closed"); }));
    }
    EXPECT_EQ(starts().size(), 1u);
    stop();
  }
}

}  // namespace
}  // namespace tumblora
