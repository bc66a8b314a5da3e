// The real program ended by a signal, with an engine that ignores both "quit" and the end of its
// input: SIGTERM, SIGINT and SIGHUP end it through its own quit (the engine asked to quit, then
// killed), and even SIGKILL leaves no engine behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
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

// The processes of a process group, with their short names.
std::vector<std::pair<pid_t, std::string>> group_members(pid_t group) {
  std::vector<std::pair<pid_t, std::string>> members;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    pid_t process_group = 0;
    rest >> state >> parent >> process_group;
    if (process_group == group) {
      members.emplace_back(std::stoi(name), text.substr(open + 1, close - open - 1));
    }
  }
  return members;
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

// A terminal's Ctrl+C or hang-up signals the whole foreground job: the program's process group.
// The engine, in a group of its own, is not hit; the program's own quit asks it to quit and it
// ends in order, with nothing restarted.
TEST(SignalQuitTest, ASignalToTheProgramsGroupReachesTheEngineOnlyThroughTheQuit) {
  for (const int signal_number : {SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    testing::TraySession session;
    const auto starts = session.scratch() / "starts.jsonl";
    const auto environment = session.environment({
        {"TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE},
        {"TUMBLORA_STANDIN_RECORD", starts.string()},
        {"TUMBLORA_STANDIN_COMMANDS", (session.scratch() / "engine-commands.txt").string()},
    });
    testing::ChildProcess program({std::string(TUMBLORA_BINARY_DIR) + "/tumblora"}, environment,
                                  session.scratch() / "program.log", std::nullopt, true);
    ASSERT_TRUE(session.wait_until_engine_ready()) << program.output();
    const auto engines = engine_pids(starts);
    ASSERT_EQ(engines.size(), 1u) << program.output();
    // What a terminal does, but for the web views' helper processes, which share the group too:
    // a signal that reaches one while the web view library is starting one ends the program
    // through that library, which is beside the point here.
    int signalled = 0;
    for (const auto& [pid, name] : group_members(program.pid())) {
      if (name.rfind("WebKit", 0) == 0) continue;
      ASSERT_EQ(::kill(pid, signal_number), 0) << name;
      ++signalled;
    }
    EXPECT_EQ(signalled, 1) << "only the program itself is in its group besides the web views";
    EXPECT_EQ(program.wait_exit(60s), 0) << program.output();
    EXPECT_FALSE(session.engine_commands("quit").empty()) << "the engine was not asked to quit";
    EXPECT_TRUE(testing::wait_for([&] { return process_gone(engines[0]); }, 10s));
    if (!process_gone(engines[0])) ::kill(engines[0], SIGKILL);
    const std::string log = session.engine_log();
    EXPECT_NE(log.find("stand-in engine: quitting"), std::string::npos) << log;
    EXPECT_EQ(log.find("Restarting automatically"), std::string::npos) << log;
    EXPECT_EQ(engine_pids(starts).size(), 1u);
  }
}

}  // namespace
}  // namespace tumblora
