/*
 * Runs real child processes (sleep and sh) through EngineProcess and checks how they start, end
 * and are collected. spawn_engine_process gives either a shared handle or the system's error text,
 * and the tests pick the alternative they expect from the variant. The handle owns the child: reap
 * waits for its end, reap_if_ended only looks, terminate kills, and dropping the last reference
 * kills and collects.
 */
#include "engine/engine_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace tumblora {
namespace {

TEST(ExitStatusText, CodesAndSignals) {
  EXPECT_EQ(exit_status_text(CLD_EXITED, 3), "exit code: 3");
  EXPECT_EQ(exit_status_text(CLD_EXITED, 0), "exit code: 0");
  // As an int this code is negative and is shown in hexadecimal. 0x7fffffff, the largest positive
  // int, stays decimal.
  EXPECT_EQ(exit_status_text(CLD_EXITED, static_cast<int>(0xC0000005u)), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(CLD_EXITED, 0x7fffffff), "exit code: 2147483647");
  EXPECT_EQ(exit_status_text(CLD_KILLED, 9), "signal 9");
  EXPECT_EQ(exit_status_text(CLD_DUMPED, 11), "signal 11");
}

TEST(EngineProcess, DroppingTheHandleKillsAndReapsTheProcess) {
  auto spawned = spawn_engine_process({"sleep", {"60"}, {}, 1});
  auto* process = std::get_if<std::shared_ptr<EngineProcess>>(&spawned);
  ASSERT_NE(process, nullptr);
  const pid_t pid = (*process)->pid();
  // process points into the variant, which holds the only reference, so this destroys the handle.
  // The pid had to be read before.
  process->reset();
  siginfo_t info{};
  // Already reaped: nothing is left to wait for, and the pid is gone.
  EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(EngineProcess, ReportsWhyItCouldNotStart) {
  auto spawned = spawn_engine_process({"/nonexistent/engine", {}, {}, 1});
  ASSERT_TRUE(std::holds_alternative<std::string>(spawned));
  EXPECT_EQ(std::get<std::string>(spawned), "No such file or directory");
}

TEST(EngineProcess, TerminateThenReapGivesTheSignal) {
  auto spawned = spawn_engine_process({"sleep", {"60"}, {}, 1});
  auto process = std::get<std::shared_ptr<EngineProcess>>(spawned);
  process->terminate();
  EXPECT_EQ(process->reap(), "signal 9");
  process->terminate();  // after the reap: does nothing
}

TEST(EngineProcess, StartFailuresGiveTheSystemsText) {
  const struct Case {
    const char* program;
    const char* text;
  } cases[] = {
      {"/nonexistent/engine", "No such file or directory"},
      {"tumblora-no-such-engine-anywhere", "No such file or directory"},
      {"/dev/null", "Permission denied"},  // not a regular file
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto spawned = spawn_engine_process({c.program, {}, {}, 1});
    ASSERT_TRUE(std::holds_alternative<std::string>(spawned)) << c.program;
    EXPECT_EQ(std::get<std::string>(spawned), c.text) << c.program;
  }
}

TEST(EngineProcess, AWatchersNonBlockingDescriptorLeavesTheHandleBlocking) {
  auto process = std::get<std::shared_ptr<EngineProcess>>(
      spawn_engine_process({"sh", {"-c", "sleep 0.3; exit 4"}, {}, 1}));
  // The caller owns this descriptor and closes it. O_NONBLOCK belongs to the open file
  // description, which duplicated descriptors share, so the handle and the watcher each need a
  // description of their own. Otherwise the flag set below would reach the handle's reap as well.
  const int watched = process->open_watch_descriptor();
  ASSERT_GE(watched, 0);
  ::fcntl(watched, F_SETFL, ::fcntl(watched, F_GETFL) | O_NONBLOCK);
  EXPECT_TRUE(process->reap_if_ended().running);
  // Waits for the end instead of failing with EAGAIN.
  EXPECT_EQ(process->reap(), "exit code: 4");
  ::close(watched);
}

TEST(EngineProcess, ReapIfEndedCollectsAnEndedProcessOnce) {
  auto process = std::get<std::shared_ptr<EngineProcess>>(
      spawn_engine_process({"sh", {"-c", "exit 6"}, {}, 1}));
  // Starts as running so that the loop is entered. It polls up to 500 times, 10 ms apart, which
  // gives the child about five seconds to end.
  EngineProcess::Reaped reaped{true, std::nullopt};
  for (int i = 0; i < 500 && reaped.running; ++i) {
    reaped = process->reap_if_ended();
    if (reaped.running) usleep(10'000);
  }
  EXPECT_FALSE(reaped.running);
  EXPECT_EQ(reaped.status, "exit code: 6");
}

TEST(EngineProcess, DiesWithTheThreadThatStartedIt) {
  // The engine must not outlive the application, even one killed outright: its parent-death
  // signal fires when the starting thread ends, which here stands for the application's end.
  std::shared_ptr<EngineProcess> process;
  // The handle is kept outside the thread, so the kill cannot come from dropping it. The join
  // ensures that the thread has ended before the reap; without the death signal, reap would wait
  // out the 60 seconds and report exit code 0.
  std::thread([&] {
    process =
        std::get<std::shared_ptr<EngineProcess>>(spawn_engine_process({"sleep", {"60"}, {}, 1}));
  }).join();
  EXPECT_EQ(process->reap(), "signal 9");
}

}  // namespace
}  // namespace tumblora
