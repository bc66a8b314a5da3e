// Quitting: the session report, the quick controls closed at once, the engine stopped in order
// (killed when it ignores the request) and the exit with code 0; and the exit request of the last
// closed window, refused until the engine is being stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>

#include "engine/engine_channels.hpp"
#include "engine/engine_launch.hpp"
#include "lib/quick_menu.hpp"
#include "lib/quit.hpp"
#include "lib/run_events.hpp"
#include "quick_menu_harness.hpp"
#include "stores/analytics.hpp"
#include "support/loopback_server.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

// Signal 0 delivers nothing and only asks whether the process can be signalled. The check for a
// pid above 0 comes first because kill takes 0 and negative values as process groups, so kill(0,
// 0) would succeed for the caller's own group. A child that has exited but has not been reaped
// still counts as alive.
bool process_alive(int64_t pid) {
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

class QuitTest : public testing::ShellHarness {
 protected:
  // Compares the whole list, so a second exit request fails it just as a code other than 0 does.
  bool exited_with_zero() const { return desktop_->exit_requests() == std::vector<int>{0}; }
};

TEST(SessionTest, MinutesAreWholeAndToysCountHiddenOnes) {
  struct Case {
    std::chrono::seconds elapsed;
    int64_t minutes;
  };
  // Minutes are cut, not rounded: 119 s gives 1 and 59 s gives 0. An elapsed time below zero gives
  // 0.
  for (const auto& c :
       {Case{0s, 0}, Case{59s, 0}, Case{60s, 1}, Case{119s, 1}, Case{3600s, 60}, Case{-5s, 0}}) {
    EXPECT_EQ(session_minutes(c.elapsed), c.minutes) << c.elapsed.count();
  }
  // One millisecond short of a minute still gives 0; rounding to whole seconds first would make it
  // 60 s and give 1.
  EXPECT_EQ(session_minutes(59999ms), 0);
  EXPECT_EQ(toys_on_desk(Json::object()), 0);
  // A null state, like a missing one or toys that are not a list, counts as no toys instead of
  // throwing.
  EXPECT_EQ(toys_on_desk(Json{{"state", nullptr}}), 0);
  EXPECT_EQ(toys_on_desk(Json{{"state", {{"toys", Json::object()}}}}), 0);
  // The second toy has no "hidden" key at all; both entries count.
  EXPECT_EQ(toys_on_desk(
                Json{{"state", {{"toys", Json::array({Json{{"hidden", true}}, Json::object()})}}}}),
            2);
}

TEST_F(QuitTest, QuitClosesTheQuickControlsStopsTheEngineAndExitsWithZero) {
  register_shell();
  launch_engine("spinner");
  // Taken before the quit, so that the same process can be followed afterwards and a restart would
  // show as a different pid.
  const int64_t pid = engine_pid();
  ASSERT_TRUE(process_alive(pid));
  ASSERT_TRUE(ensure_menu_window(app_));
  QuickMenuState armed;
  armed.toy_id = "1";
  set_quick_menu(armed);
  // Drops what opening the window recorded, so the list compared below holds only what the quit
  // causes.
  desktop_->clear();

  // The two checks after this call do not wait: the closing has to happen inside request_quit
  // itself, while the engine is stopped later.
  request_quit(app_);
  // The quick controls close before the engine has stopped.
  EXPECT_EQ(menu_events(), std::vector<std::string>{"menu:closed"});
  EXPECT_FALSE(quick_menu().toy_id);

  ASSERT_TRUE(wait_until([&] { return !desktop_->exit_requests().empty(); }));
  EXPECT_TRUE(exited_with_zero());
  EXPECT_TRUE(engine_->stopping.load());
  EXPECT_FALSE(engine_running());
  EXPECT_TRUE(wait_until([&] { return !process_alive(pid); })) << "the engine process is left";
  const auto lines = engine_lines();
  ASSERT_FALSE(lines.empty());
  // Checking the last recorded line also shows that nothing followed the quit request.
  EXPECT_EQ(Json::parse(lines.back())["kind"], "quit");
  // Stopping reports nothing: no error state, no restart.
  EXPECT_EQ(current_snapshot(*engine_)["status"], "ready");
  EXPECT_EQ(engine_pid(), pid);
}

TEST_F(QuitTest, AnEngineThatIgnoresTheQuitRequestIsKilled) {
  register_shell();
  // Set before the launch because a child process gets its environment when it starts.
  environment_.set("TUMBLORA_STANDIN_IGNORE_QUIT", "1");
  timings().engine_exit_check_interval = 10ms;
  launch_engine("");
  const int64_t pid = engine_pid();
  request_quit(app_);
  ASSERT_TRUE(wait_until([&] { return !desktop_->exit_requests().empty(); }));
  EXPECT_TRUE(exited_with_zero());
  EXPECT_TRUE(wait_until([&] { return !process_alive(pid); })) << "the engine process is left";
  // Waited for, since the exit request may be seen before the engine's end has been recorded.
  EXPECT_TRUE(wait_until([&] { return !engine_running(); }));
  EXPECT_EQ(current_snapshot(*engine_)["status"], "ready");
}

TEST_F(QuitTest, AnEngineThatNeverAnswersIsKilledAfterTheWaits) {
  register_shell();
  environment_.set("TUMBLORA_STANDIN_SILENT", "1");
  environment_.set("TUMBLORA_STANDIN_IGNORE_QUIT", "1");
  // Both waits are shortened because this engine neither answers nor leaves, so the quit has to
  // sit through them before it kills.
  timings().engine_reply_wait = 100ms;
  timings().engine_exit_check_interval = 10ms;
  testing::run_task(start_engine(engine_));
  ASSERT_TRUE(wait_engine_connected());  // connected: it has sent its hello, and nothing more
  const int64_t pid = engine_pid();
  request_quit(app_);
  ASSERT_TRUE(wait_until([&] { return !desktop_->exit_requests().empty(); }));
  EXPECT_TRUE(exited_with_zero());
  EXPECT_TRUE(wait_until([&] { return !process_alive(pid); })) << "the engine process is left";
}

TEST_F(QuitTest, QuitWithoutAnEngineExitsAtOnce) {
  register_shell();
  request_quit(app_);
  ASSERT_TRUE(wait_until([&] { return !desktop_->exit_requests().empty(); }));
  EXPECT_TRUE(exited_with_zero());
  EXPECT_TRUE(desktop_->events().empty());  // no quick controls were ever made
}

// The analytics endpoint: every body it receives.
class Capture {
 public:
  Capture() {
    // The handler runs on a thread of the server, so the list is guarded by the lock. The route is
    // added before the server starts, so no request can arrive ahead of it.
    server_.server().Post("/capture", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard guard(lock_);
      bodies_.push_back(request.body);
    });
    server_.start();
  }
  std::string url() const { return server_.base_url() + "/capture"; }
  // Returns a copy made under the lock, which the caller can read while more requests arrive.
  std::vector<std::string> bodies() const {
    std::lock_guard guard(lock_);
    return bodies_;
  }

 private:
  testing::LoopbackServer server_;
  mutable std::mutex lock_;
  std::vector<std::string> bodies_;
};

TEST_F(QuitTest, TheSessionIsReportedWithItsMinutesAndToys) {
  Capture capture;
  // Consent has to be in the file before the store is loaded from it below.
  testing::write_text(
      scratch_.path() / "telemetry.json",
      R"({"consent":"granted","firstRun":1,"installId":"00112233445566778899aabbccddeeff"})");
  timings().analytics_exit_wait = 30s;  // the quit waits for the event, at most this long
  register_shell(load_telemetry_store(scratch_.path() / "telemetry.json",
                                      AnalyticsService{capture.url(), "phc_key", std::nullopt}));
  launch_engine("spinner,clicker");
  // Hides one of the two toys; the report must still say 2.
  ASSERT_EQ(request(Json{{"kind", "visibility"}, {"id", "1"}, {"hidden", true}})["ok"], true);
  request_quit(app_);
  ASSERT_TRUE(wait_until([&] { return !desktop_->exit_requests().empty(); }));
  // The quit task gave the event its moment to leave before the exit.
  const auto bodies = capture.bodies();
  // Read once without waiting: an event sent after the exit request would be missed here and fail
  // the count.
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NE(bodies[0].find(R"("event":"session_ended")"), std::string::npos) << bodies[0];
  // A session shorter than 60 s reports 0 minutes.
  EXPECT_NE(bodies[0].find(R"("minutes":0,"toys":2)"), std::string::npos) << bodies[0];
}

TEST_F(QuitTest, TheLastWindowClosingEndsTheProgramOnlyOnceTheEngineIsStopping) {
  register_shell();
  EXPECT_FALSE(desktop_->request_exit_without_code());  // no handler: the program stays
  install_run_event_handler(app_);
  EXPECT_FALSE(desktop_->request_exit_without_code());
  EXPECT_FALSE(allow_exit_without_code(app_));
  // No engine was launched, so the changed answer below comes from the quit itself and not from a
  // process ending.
  request_quit(app_);
  ASSERT_TRUE(wait_until([&] { return !desktop_->exit_requests().empty(); }));
  EXPECT_TRUE(desktop_->request_exit_without_code());
  EXPECT_TRUE(allow_exit_without_code(app_));
}

}  // namespace
}  // namespace tumblora
