// A start made while the running program is quitting, with an engine slow to quit (it answers
// "quit" and runs on until it is killed): the start is not handed to the ending program, it waits
// for it to end and then becomes the program itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "support/temp_profile.hpp"
#include "tray_session.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;

size_t engine_starts(const std::filesystem::path& starts) {
  std::istringstream lines(testing::read_text(starts));
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) ++count;
  return count;
}

TEST(StartWhileQuittingTest, ANewStartWaitsForTheEndingProgramAndThenRuns) {
  testing::TraySession session;
  session.start_watcher();
  const auto starts = session.scratch() / "starts.jsonl";
  const auto environment = session.environment({
      {"TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE},
      {"TUMBLORA_TEST", "1"},
      {"TUMBLORA_STANDIN_RECORD", starts.string()},
      {"TUMBLORA_STANDIN_COMMANDS", (session.scratch() / "engine-commands.txt").string()},
      {"TUMBLORA_STANDIN_IGNORE_QUIT", "1"},
      {"TUMBLORA_STANDIN_ON_EOF", "linger"},
  });
  const std::string program_path = std::string(TUMBLORA_BINARY_DIR) + "/tumblora";
  testing::ChildProcess first({program_path}, environment, session.scratch() / "first.log");
  ASSERT_TRUE(session.wait_until_engine_ready()) << first.output();

  // The program's own quit, as from the tray; it has begun once the engine is asked to quit.
  ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
  ASSERT_TRUE(testing::wait_for([&] { return !session.engine_commands("quit").empty(); }))
      << first.output();
  testing::ChildProcess second({program_path}, environment, session.scratch() / "second.log");

  EXPECT_EQ(first.wait_exit(60s), 0) << first.output();
  // The second start was not handed to the ending program: it becomes the program, with an
  // engine and a tray item of its own.
  EXPECT_TRUE(testing::wait_for([&] { return engine_starts(starts) == 2; }, 60s))
      << second.output();
  EXPECT_TRUE(session.wait_for_item(second.pid())) << second.output();
  EXPECT_TRUE(second.running()) << second.output();
  EXPECT_TRUE(testing::wait_for([&] { return session.engine_commands("state").size() == 2; }))
      << second.output();

  ASSERT_EQ(::kill(second.pid(), SIGTERM), 0);
  EXPECT_EQ(second.wait_exit(60s), 0) << second.output();
}

}  // namespace
}  // namespace tumblora
