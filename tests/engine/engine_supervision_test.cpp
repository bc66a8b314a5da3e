// Supervision of the engine process: the automatic restart, the error state after a second end
// within the restart window, and the orderly stop that leaves no engine process behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "engine/engine_stop.hpp"
#include "support/engine_harness.hpp"

namespace tumblora {
namespace {

using testing::EngineHarness;
using testing::eventually;
using testing::process_alive;
using testing::run_task;
using namespace std::chrono_literals;

constexpr const char* kExitedWithThree = "The engine exited (exit code: 3).";

// Adds to the harness what the tests on restarts need: the restart window at its default, a short
// exit check, and helpers to wait for a status and to shift the time of the last automatic
// restart.
class EngineSupervision : public EngineHarness {
 protected:
  EngineSupervision() {
    allow_automatic_restarts();
    // A fresh Timings gives the default window whatever the harness had set. The 119 s and 121 s
    // cases below depend on it lying between those two.
    timings().engine_restart_window = Timings{}.engine_restart_window;
    // An ended process is noticed soon, which keeps the polling tests short.
    timings().engine_exit_check_interval = 20ms;
  }

  std::string status() const { return current_snapshot(*engine_)["status"]; }

  bool wait_status(const std::string& wanted) {
    return eventually([&] { return status() == wanted; });
  }

  void expect_no_engine_left() {
    for (const Json& start : starts()) {
      const auto pid = start["pid"].get<int64_t>();
      EXPECT_TRUE(eventually([&] { return !process_alive(pid); }))
          << "engine " << pid << " is left";
    }
  }

  // Moves the last restart into the past, so a test can stand on either side of the window without
  // waiting for minutes.
  void set_last_automatic_restart(std::chrono::steady_clock::duration ago) {
    std::lock_guard guard(engine_->lock);
    engine_->last_auto_restart = std::chrono::steady_clock::now() - ago;
  }
};

TEST_F(EngineSupervision, CrashRestartsOnceThenShowsTheErrorUntilRestartedByHand) {
  // Applies to each start: the first exit is restarted, the second falls inside the window and
  // ends in the error state.
  environment_.set("TUMBLORA_STANDIN_EXIT", "3");
  launch();
  ASSERT_TRUE(wait_status("error"));
  const Json snapshot = current_snapshot(*engine_);
  EXPECT_EQ(snapshot["error"], "Your toys stopped unexpectedly.");
  EXPECT_EQ(snapshot["errorDetail"], kExitedWithThree);
  EXPECT_FALSE(running());
  // One start by launch() and one automatic restart.
  EXPECT_EQ(starts().size(), 2u) << "exactly one automatic restart";
  // The first "[shell]" in the log must be the start of the restart line, so nothing was reported
  // ahead of it.
  EXPECT_EQ(engine_log().find(std::string("[shell] ") + kExitedWithThree +
                              " Restarting automatically.\n"),
            engine_log().find("[shell] "))
      << engine_log();
  // The second exit is logged with the line ending right after the status, without the words about
  // restarting.
  EXPECT_NE(engine_log().find(std::string("[shell] ") + kExitedWithThree + "\n"),
            std::string::npos);
  // In the error state a request gets the same answer as during a restart, at once and without an
  // engine.
  EXPECT_TRUE(json_strict_equal(
      request(Json{{"kind", "undo"}}),
      Json{{"error", "Your toys are restarting. Try again in a moment."}, {"ok", false}}));

  // A restart by hand brings it back and leaves the restart window where it was.
  std::optional<std::chrono::steady_clock::time_point> window_start;
  {
    std::lock_guard guard(engine_->lock);
    // Copied under the lock to compare with the value after the restart by hand.
    window_start = engine_->last_auto_restart;
  }
  environment_.unset("TUMBLORA_STANDIN_EXIT");
  launch();
  ASSERT_TRUE(wait_ready());
  EXPECT_EQ(current_snapshot(*engine_)["error"], nullptr);
  {
    std::lock_guard guard(engine_->lock);
    EXPECT_EQ(engine_->last_auto_restart, window_start);
  }
  // Inside that window, the next crash is not restarted either.
  kill_engine(*engine_);
  ASSERT_TRUE(wait_status("error"));
  EXPECT_EQ(current_snapshot(*engine_)["errorDetail"], "The engine exited (signal 9).");
  // The two starts from before and the one by hand; the kill has added none.
  EXPECT_EQ(starts().size(), 3u);
}

TEST_F(EngineSupervision, RestartWindowDecidesBetweenRestartAndError) {
  struct Case {
    std::chrono::seconds since_last_restart;
    bool restarts;
  };
  // One second to each side of the window: after 119 s the end counts as a second one in a row and
  // gives the error, after 121 s it is restarted.
  for (const auto& c : {Case{119s, false}, Case{121s, true}}) {
    SCOPED_TRACE(c.since_last_restart.count());
    launch();
    ASSERT_TRUE(wait_ready());
    // Starts add up over both cases, so each case compares with the count taken once its engine is
    // ready.
    const size_t launches = starts().size();
    set_last_automatic_restart(c.since_last_restart);
    kill_engine(*engine_);
    if (c.restarts) {
      ASSERT_TRUE(eventually([&] { return starts().size() == launches + 1; }));
      EXPECT_TRUE(wait_ready());
      EXPECT_NE(
          engine_log().find("[shell] The engine exited (signal 9). Restarting automatically."),
          std::string::npos);
    } else {
      ASSERT_TRUE(wait_status("error"));
      EXPECT_EQ(starts().size(), launches);
    }
    // The next case launches on the same record, so this one's engine has to be gone first.
    stop();
  }
}

TEST_F(EngineSupervision, RestartDropsThumbnailsAndAnswersWaitingRequests) {
  environment_.set("TUMBLORA_STANDIN_SILENT", "1");
  launch();
  ASSERT_TRUE(wait_connected());
  {
    std::lock_guard guard(engine_->lock);
    engine_->thumbnail_urls["1"] = "data:image/png;base64,AAAA";
  }
  auto waiting = asio::co_spawn(Runtime::shared().io(),
                                request_engine(engine_, Json{{"kind", "undo"}}), asio::use_future);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard guard(engine_->lock);
    // The state request sent on connecting and the undo request above.
    return engine_->pending_replies.size() == 2;
  }));
  kill_engine(*engine_);
  // No reply can come, so the answer has to come from the engine's end, and the caller gets the
  // usual restarting text.
  EXPECT_EQ(waiting.get()["error"], "Your toys are restarting. Try again in a moment.");
  ASSERT_TRUE(eventually([&] { return starts().size() == 2; }));
  // Checked once the second start is recorded: by then the images of the first engine must have
  // been dropped.
  EXPECT_TRUE(current_thumbnails(*engine_).empty());
}

TEST_F(EngineSupervision, EngineThatNeverConnectsIsRestartedOnceThenGivenUp) {
  // Long enough for both starts to record themselves, even on a loaded machine.
  timings().engine_accept_limit = 1s;
  environment_.set("TUMBLORA_STANDIN_CONNECT", "never");
  launch();
  ASSERT_TRUE(wait_status("error"));
  // The wording is fixed at 30 seconds and does not follow the limit, which is 1 s in this test.
  EXPECT_EQ(current_snapshot(*engine_)["errorDetail"],
            "The engine did not connect within 30 seconds.");
  EXPECT_NE(engine_log().find("[shell] The engine did not connect within 30 seconds. Restarting "
                              "automatically.\n"),
            std::string::npos);
  // A start killed before it recorded itself cannot be checked by pid; the ones recorded are gone.
  expect_no_engine_left();
}

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
size_t occurrences(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Children of this process that ended and were never collected.
std::vector<pid_t> zombie_children() {
  std::vector<pid_t> zombies;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only entries made up entirely of digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t name_end = stat.rfind(')');
    // A process can vanish between the listing and the read. Its text is then empty, has no
    // parenthesis, and is skipped.
    if (name_end == std::string::npos) continue;
    // The process name stands in parentheses and may itself contain spaces or ")", so fields are
    // read from after the last one. For "12 (a) b) Z 1" that leaves "Z 1": the state, then the
    // parent's pid.
    std::istringstream rest(stat.substr(name_end + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (state == 'Z' && parent == ::getpid()) zombies.push_back(std::stoi(name));
  }
  return zombies;
}

TEST_F(EngineSupervision, CrashLoopReportsEveryExitAndLeavesNoZombie) {
  // Every crash restarts at once; the loop runs for a few thousand launches or a bounded time.
  timings().engine_restart_window = 0ms;
  environment_.set("TUMBLORA_STANDIN_EXIT", "3");
  launch();
  constexpr std::string_view kRestart = "Restarting automatically.";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  size_t restarts = 0;
  // Ends at 2000 restarts or after 20 seconds, whichever comes first; the log is counted again
  // every 100 ms.
  while (restarts < 2000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    restarts = occurrences(engine_log(), kRestart);
  }
  // Stopping is what breaks the loop. The log is read only after nothing runs any more, so the
  // counts below refer to a finished text.
  run_task(stop_engine(engine_));
  EXPECT_TRUE(eventually([&] { return !running(); }));

  const std::string log = engine_log();
  // A few thousand on an idle machine; a loaded one manages fewer within the time bound.
  EXPECT_GE(occurrences(log, kRestart), 20u) << "the loop barely ran";
  EXPECT_EQ(log.find("(unknown)"), std::string::npos) << "an exit was reported without its status";
  // Equal counts mean that each restart line carries the real exit code, even when a process ends
  // almost as soon as it starts.
  EXPECT_EQ(occurrences(log, std::string(kExitedWithThree) + " " + std::string(kRestart)),
            occurrences(log, kRestart));
  // Collecting the last process may lag a little behind the stop, hence the polling.
  EXPECT_TRUE(eventually([] { return zombie_children().empty(); }))
      << zombie_children().size() << " engines were never collected";
}

TEST_F(EngineSupervision, StopLeavesNoEngineProcess) {
  struct Case {
    const char* name;
    const char* variable;
    const char* value;
    // False for the engine that never connects: it cannot become ready, so its recorded start is
    // awaited instead.
    bool wait_for_ready;
  };
  const Case cases[] = {
      {"cooperating", nullptr, nullptr, true},
      {"ignoring quit", "TUMBLORA_STANDIN_IGNORE_QUIT", "1", true},
      {"not connected yet", "TUMBLORA_STANDIN_CONNECT", "never", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh record: stopping is for good.
    engine_ = create_engine(AppHandle(desktop_), profile_.profile());
    allow_automatic_restarts();
    // The record of starts and the log are cleared so that the checks below see this case only.
    std::filesystem::remove(record_path_);
    std::filesystem::remove(profile_.profile() / "godot.log");
    if (c.variable) environment_.set(c.variable, c.value);
    launch();
    if (c.wait_for_ready) {
      ASSERT_TRUE(wait_ready());
    } else {
      ASSERT_TRUE(eventually([&] { return starts().size() == 1; }));
    }

    run_task(stop_engine(engine_));
    EXPECT_TRUE(engine_->stopping.load());
    expect_no_engine_left();
    EXPECT_TRUE(eventually([&] { return !running(); }));
    // Nothing is reported or restarted.
    EXPECT_NE(status(), "error");
    // An end that was asked for must not be logged as an exit, including when the engine ignores
    // the quit request.
    EXPECT_EQ(engine_log().find("[shell]"), std::string::npos) << engine_log();
    EXPECT_EQ(starts().size(), 1u);
    // Unset again so that the next case does not inherit this behaviour.
    if (c.variable) environment_.unset(c.variable);
  }
}

TEST_F(EngineSupervision, NoEngineStartsOnceStoppingHasBegun) {
  run_task(stop_engine(engine_));  // nothing running: returns after the first check
  // The earlier stop closed the record for good, even though it had no engine to end, so this
  // launch does nothing.
  launch();
  EXPECT_FALSE(running());
  EXPECT_TRUE(starts().empty());
}

TEST_F(EngineSupervision, CrashWhileStoppingIsNeitherRestartedNorShown) {
  launch();
  ASSERT_TRUE(wait_ready());
  // Set directly instead of through stop_engine, so the kill below is an unexpected end that
  // happens while stopping.
  engine_->stopping = true;
  kill_engine(*engine_);
  ASSERT_TRUE(eventually([&] { return !running(); }));
  // The last published status stays in place; the end is not turned into an error.
  EXPECT_EQ(status(), "ready");
  EXPECT_EQ(starts().size(), 1u);
  EXPECT_EQ(engine_log().find("[shell]"), std::string::npos);
}

}  // namespace
}  // namespace tumblora
