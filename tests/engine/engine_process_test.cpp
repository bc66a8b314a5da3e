#include "engine/engine_process.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace tumblora {
namespace {

TEST(ExitStatusText, CodesAndSignals) {
  EXPECT_EQ(exit_status_text(CLD_EXITED, 3), "exit code: 3");
  EXPECT_EQ(exit_status_text(CLD_EXITED, 0), "exit code: 0");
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

}  // namespace
}  // namespace tumblora
