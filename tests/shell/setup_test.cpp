// The set-up hook on a recording desktop with the stand-in engine: the records it registers, the
// first snapshot values, the order of its desktop steps, what a failed shortcut or tray does, the
// "--autostart" start, and the start-up task's engine launch.
#include "lib/setup_app.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <boost/asio/post.hpp>
#include <future>

#include "context/context.hpp"
#include "engine/engine.hpp"
#include "engine/engine_event_router.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_lane.hpp"
#include "lib/first_run_welcome.hpp"
#include "lib/shell.hpp"
#include "quick_menu_harness.hpp"
#include "updates/updates.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

class SetupTest : public ::testing::Test {
 protected:
  SetupTest() {
    app_.set_context(std::make_shared<const Context>(build_context({})));
    environment_.set("TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE);
    environment_.set("TUMBLORA_STANDIN_RECORD", (scratch_.path() / "starts.jsonl").string());
    environment_.set("TUMBLORA_STANDIN_TOYS", "spinner");
    environment_.unset("TUMBLORA_TEST");
    for (const char* name :
         {"TUMBLORA_STANDIN_CONNECT", "TUMBLORA_STANDIN_HELLO", "TUMBLORA_STANDIN_SILENT",
          "TUMBLORA_STANDIN_EXIT", "TUMBLORA_STANDIN_IGNORE_QUIT", "TUMBLORA_STANDIN_WAITING"}) {
      environment_.unset(name);
    }
    timings().update_first_check = 1h;
    hooks_.register_shortcut = [this](const AppHandle&) -> std::optional<std::string> {
      steps_.push_back("shortcut");
      return shortcut_error_;
    };
    hooks_.build_tray = [this](const AppHandle& app) -> std::optional<std::string> {
      steps_.push_back("tray");
      // Set-up has registered everything the tray's items reach by now.
      EXPECT_TRUE(app.try_state<Shell>());
      EXPECT_TRUE(app.try_state<Updates>());
      return tray_error_;
    };
    hooks_.launch_at_login_enabled = [this] { return launch_at_login_; };
    hooks_.arguments = {"tumblora"};
    // The welcome has its own tests; here it would send a request the test does not wait for.
    testing::write_text(profile_.profile() / kWelcomeMarker, "");
  }

  ~SetupTest() override {
    // The start-up task has its records once it has launched the engine.
    if (startup_expected_) {
      EXPECT_TRUE(wait_until([&] { return engine_started(); }));
    }
    // The engine's first state reaches the shell's router, which looks records up, before they
    // are released.
    if (const auto shell = app_.try_state<Shell>(); shell && startup_expected_) {
      EXPECT_TRUE(wait_until([&] { return shell->first_state_seen.load(); }));
      // The flag is raised on the engine lane just before the first-state check, which looks the
      // records up too: a task queued on the lane after it runs once that check is done.
      std::promise<void> lane_passed;
      boost::asio::post(engine_lane(), [&] { lane_passed.set_value(); });
      lane_passed.get_future().wait();
    }
    if (auto engine = app_.try_state<Engine>()) {
      engine->stopping = true;
      kill_engine(*engine);
      EXPECT_TRUE(wait_until([&] {
        std::lock_guard guard(engine->lock);
        return !engine->running;
      }));
    }
    app_.release_records();
    timings() = saved_timings_;
  }

  EnginePtr engine() const { return app_.try_state<Engine>(); }
  Json snapshot() const { return current_snapshot(*engine()); }
  bool engine_started() const { return std::filesystem::exists(scratch_.path() / "starts.jsonl"); }

  Timings saved_timings_ = timings();
  testing::TempProfile profile_;
  testing::TempFolder scratch_;
  testing::TestEnvironment environment_;
  std::shared_ptr<testing::RecordingDesktop> desktop_ =
      std::make_shared<testing::RecordingDesktop>();
  AppHandle app_{desktop_};
  SetupHooks hooks_;
  std::vector<std::string> steps_;
  std::optional<std::string> shortcut_error_;
  std::optional<std::string> tray_error_;
  std::optional<bool> launch_at_login_ = true;
  bool startup_expected_ = true;
};

TEST_F(SetupTest, RegistersTheRecordsPublishesTheFirstValuesAndStartsTheEngine) {
  desktop_->create_window(*app_.context()->window_config("main"));  // made hidden at start
  ASSERT_FALSE(run_setup(app_, hooks_));

  ASSERT_TRUE(engine());
  const auto shell = app_.try_state<Shell>();
  ASSERT_TRUE(shell);
  EXPECT_TRUE(shell->toy_library);
  EXPECT_TRUE(shell->design_store);
  EXPECT_TRUE(shell->telemetry_store);
  EXPECT_FALSE(shell->first_state_seen.load());
  EXPECT_FALSE(shell->quick_menu.toy_id);
  EXPECT_TRUE(app_.try_state<Updates>());
  EXPECT_TRUE(app_.try_state<EngineEventRouter>());
  EXPECT_EQ(steps_, (std::vector<std::string>{"shortcut", "tray"}));

  // The stores are opened in the profile folder.
  EXPECT_TRUE(std::filesystem::exists(profile_.profile() / "telemetry.json"));
  EXPECT_TRUE(std::filesystem::is_directory(profile_.profile() / "content"));

  // One published snapshot carries the first values together.
  bool together = false;
  for (const auto& pushed : desktop_->events_named("engine:snapshot")) {
    const Json& s = pushed.payload;
    if (s.contains("appVersion") && s.contains("launchAtLogin") && s.contains("telemetry")) {
      together = true;
      EXPECT_EQ(s["appVersion"], app_.context()->version_text());
      EXPECT_EQ(s["launchAtLogin"], true);
      EXPECT_EQ(s["telemetry"]["consent"], "unasked");
      break;
    }
  }
  EXPECT_TRUE(together);
  EXPECT_EQ(snapshot()["update"]["phase"], "idle");
  EXPECT_EQ(snapshot()["content"]["status"], "unconfigured");

  // The main window is shown with its title, after the tray exists.
  const auto main = desktop_->window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->visible);
  EXPECT_EQ(main->title, "Tumblora");

  // The start-up task launches the engine, whose state reaches the snapshot and the router.
  EXPECT_TRUE(wait_until([&] { return snapshot()["status"] == "ready"; })) << snapshot();
  EXPECT_TRUE(wait_until([&] { return shell->first_state_seen.load(); }));
}

TEST_F(SetupTest, StartedAtLoginTheMainWindowStaysHidden) {
  hooks_.arguments = {"tumblora", "--autostart"};
  launch_at_login_ = std::nullopt;  // the query fails
  ASSERT_FALSE(run_setup(app_, hooks_));
  EXPECT_FALSE(desktop_->window("main"));
  EXPECT_EQ(snapshot()["launchAtLogin"], false);
  EXPECT_TRUE(wait_until([&] { return snapshot()["status"] == "ready"; })) << snapshot();
}

TEST_F(SetupTest, OnlyTheWholeArgumentCountsAsStartedAtLogin) {
  hooks_.arguments = {"tumblora", "--Autostart", "--autostart=1"};
  ASSERT_FALSE(run_setup(app_, hooks_));
  ASSERT_TRUE(desktop_->window("main"));
  EXPECT_TRUE(desktop_->window("main")->visible);
}

TEST_F(SetupTest, AShortcutThatCannotBeRegisteredIsLoggedAndSetUpGoesOn) {
  shortcut_error_ = "another program holds it";
  ASSERT_FALSE(run_setup(app_, hooks_));
  EXPECT_EQ(steps_, (std::vector<std::string>{"shortcut", "tray"}));
  EXPECT_EQ(testing::read_text(profile_.profile() / "godot.log"),
            "[shell] Couldn't register the Ctrl+Alt+H shortcut: another program holds it\n");
  EXPECT_TRUE(desktop_->window("main"));
  EXPECT_TRUE(wait_until([&] { return snapshot()["status"] == "ready"; })) << snapshot();
}

TEST_F(SetupTest, AFailedTrayEndsSetUpAtOnce) {
  tray_error_ = "no status notifier host";
  startup_expected_ = false;
  const auto error = run_setup(app_, hooks_);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "no status notifier host");
  EXPECT_FALSE(desktop_->window("main"));
  EXPECT_FALSE(engine_started());
  EXPECT_EQ(snapshot()["status"], "starting");
}

// The program's own order: the engine is launched while the windows are built, before the tray
// step. Until set-up has succeeded it is sent nothing and what it says is not read; a failed tray
// leaves it undriven, the welcome unspent, and no engine running.
TEST_F(SetupTest, AnEngineLaunchedEarlyWaitsForSetUpAndGoesWhenItFails) {
  startup_expected_ = false;  // each case has an application of its own
  for (const bool tray_fails : {true, false}) {
    SCOPED_TRACE(tray_fails ? "failed tray" : "set-up succeeds");
    testing::TempProfile profile;
    testing::TempFolder scratch;
    testing::TestEnvironment environment;
    environment.set("TUMBLORA_STANDIN_RECORD", (scratch.path() / "starts.jsonl").string());
    environment.set("TUMBLORA_STANDIN_COMMANDS", (scratch.path() / "commands.txt").string());
    environment.set("TUMBLORA_STANDIN_TOYS", "");  // an empty desk: the welcome would add a toy
    auto desktop = std::make_shared<testing::RecordingDesktop>();
    AppHandle app{desktop};
    app.set_context(app_.context());
    const auto commands = [&] { return testing::read_text(scratch.path() / "commands.txt"); };

    prepare_setup(app, hooks_, true);
    const auto engine = app.try_state<Engine>();
    ASSERT_TRUE(engine);
    SetupHooks hooks = hooks_;
    hooks.build_tray = [&](const AppHandle&) -> std::optional<std::string> {
      // The engine has connected and proven itself before the tray step ends.
      EXPECT_TRUE(wait_until([&] {
        return testing::read_text(profile.profile() / "godot.log").find("engine: connected") !=
               std::string::npos;
      }));
      // Time for an engine driven too early to be asked for its state and given the welcome.
      wait_until([&] { return !commands().empty(); }, 2s);
      EXPECT_EQ(commands(), "");
      if (tray_fails) return std::string("no session bus");
      return std::nullopt;
    };
    const auto error = run_setup(app, hooks);
    EXPECT_EQ(error.has_value(), tray_fails);
    if (tray_fails) {
      EXPECT_TRUE(wait_until([&] {
        std::lock_guard guard(engine->lock);
        return !engine->running;
      }));
      const auto start = parse_json_limited(testing::read_text(scratch.path() / "starts.jsonl"));
      ASSERT_TRUE(start);
      EXPECT_TRUE(
          wait_until([&] { return !testing::process_alive((*start)["pid"].get<int64_t>()); }));
      EXPECT_EQ(commands(), "");
      EXPECT_FALSE(std::filesystem::exists(profile.profile() / kWelcomeMarker));
      EXPECT_NE(current_snapshot(*engine)["status"], "error");
    } else {
      // Released once set-up has succeeded: asked for its state, and welcomed on its empty desk.
      EXPECT_TRUE(wait_until([&] {
        return commands().find("\"kind\":\"add\"") != std::string::npos;
      })) << commands();
      EXPECT_TRUE(wait_until([&] { return current_snapshot(*engine)["welcome"] == true; }));
      EXPECT_TRUE(std::filesystem::exists(profile.profile() / kWelcomeMarker));
    }
    engine->stopping = true;
    kill_engine(*engine);
    EXPECT_TRUE(wait_until([&] {
      std::lock_guard guard(engine->lock);
      return !engine->running;
    }));
    app.release_records();
  }
}

}  // namespace
}  // namespace tumblora
