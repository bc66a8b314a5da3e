// The real program ended by a signal, with an engine that ignores both "quit" and the end of its
// input: SIGTERM, SIGINT and SIGHUP end it through its own quit (the engine asked to quit, then
// killed), and even SIGKILL leaves no engine behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/temp_profile.hpp"
#include "tray_session.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;

// The engine's process ids, as the stand-in records its starts.
std::vector<pid_t> engine_pids(const std::filesystem::path& starts) {
  std::vector<pid_t> pids;
  std::istringstream lines(testing::read_text(starts));
  for (std::string line; std::getline(lines, line);) {
    if (auto start = parse_json_limited(line)) pids.push_back((*start)["pid"].get<pid_t>());
  }
  return pids;
}

// Whether the process has ended (a zombie counts: its parent is the test's own child, gone).
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t state = text.rfind(')');
  return text.empty() || state == std::string::npos || text.substr(state + 2, 1) == "Z";
}

TEST(SignalQuitTest, NoEngineOutlivesTheProgram) {
  const struct Case {
    int signal_number;
    std::optional<int> exit_code;  // the program's own quit exits with 0
  } cases[] = {
      {SIGTERM, 0},
      {SIGINT, 0},
      {SIGHUP, 0},
      {SIGKILL, 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    testing::TraySession session;
    const auto starts = session.scratch() / "starts.jsonl";
    const auto environment = session.environment({
        {"TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE},
        {"TUMBLORA_STANDIN_RECORD", starts.string()},
        {"TUMBLORA_STANDIN_COMMANDS", (session.scratch() / "engine-commands.txt").string()},
        {"TUMBLORA_STANDIN_ON_EOF", "linger"},
        {"TUMBLORA_STANDIN_IGNORE_QUIT", "1"},
    });
    testing::ChildProcess program({std::string(TUMBLORA_BINARY_DIR) + "/tumblora"}, environment,
                                  session.scratch() / "program.log");
    ASSERT_TRUE(session.wait_until_engine_ready()) << program.output();
    const auto engines = engine_pids(starts);
    ASSERT_EQ(engines.size(), 1u) << program.output();

    ASSERT_EQ(::kill(program.pid(), c.signal_number), 0);
    EXPECT_EQ(program.wait_exit(60s), c.exit_code) << program.output();
    if (c.signal_number != SIGKILL) {
      EXPECT_FALSE(session.engine_commands("quit").empty()) << "the engine was not asked to quit";
    }
    EXPECT_TRUE(testing::wait_for([&] { return process_gone(engines[0]); }, 10s))
        << "the engine outlived the program";
    if (!process_gone(engines[0])) ::kill(engines[0], SIGKILL);
  }
}

}  // namespace
}  // namespace tumblora
