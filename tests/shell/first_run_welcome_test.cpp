// The first-run welcome over the real stand-in engine: the marker file, the welcome toy on an
// empty desk, the test-run rule, a refused or unanswered welcome, and the page's acknowledgement.
#include "lib/first_run_welcome.hpp"

#include <gtest/gtest.h>

#include <future>

#include "engine/engine_launch.hpp"
#include "lib/event_router.hpp"
#include "lib/page_commands.hpp"
#include "quick_menu_harness.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

class WelcomeHarness : public testing::ShellHarness {
 protected:
  WelcomeHarness() {
    environment_.unset("TUMBLORA_TEST_WELCOME");
    environment_.unset("TUMBLORA_STANDIN_REFUSE");
    shell_ = std::make_shared<Shell>(std::chrono::steady_clock::now());
    app_.manage(shell_);
    app_.manage(std::shared_ptr<EngineEventRouter>(
        std::make_shared<ShellEventRouter>(check_first_run_welcome)));
  }

  std::filesystem::path marker() const { return profile_.profile() / "welcomed"; }

  // Launches the stand-in with these toys and returns once the router has handled its first state.
  void start(const std::string& toys) {
    environment_.set("TUMBLORA_STANDIN_TOYS", toys);
    testing::run_task(start_engine(engine_));
    ASSERT_TRUE(wait_until([&] { return shell_->first_state_seen.load(); }));
    // The reply is read after the first state, so the check made on that state has finished.
    ASSERT_EQ(request(Json{{"kind", "state"}})["ok"], true);
  }

  // The "add" commands the stand-in received, without their request ids.
  std::vector<std::string> adds() const {
    std::vector<std::string> found;
    for (const auto& line : engine_lines()) {
      Json command = Json::parse(line);
      if (command["kind"] != "add") continue;
      command.erase("requestId");
      found.push_back(dump_compact(command));
    }
    return found;
  }

  Json welcome() const { return member_or_null(current_snapshot(*engine_), "welcome"); }
};

constexpr const char* kWelcomeAdd =
    R"({"kind":"add","scale":1,"sound":true,"type":"spinner","volume":1})";

struct WelcomeCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> environment;
  const char* toys;
  bool marker_before;
  bool marker_after;
  bool welcomed;  // the toy is added and the page is asked to welcome
};

class FirstRunWelcomeTest : public WelcomeHarness,
                            public ::testing::WithParamInterface<WelcomeCase> {};

TEST_P(FirstRunWelcomeTest, MarkerToyAndWelcome) {
  const auto& c = GetParam();
  for (const auto& [name, value] : c.environment) environment_.set(name, value);
  if (c.marker_before) testing::write_text(marker(), "");
  start(c.toys);

  EXPECT_EQ(std::filesystem::exists(marker()), c.marker_after);
  if (c.welcomed) {
    EXPECT_TRUE(wait_until([&] { return welcome() == Json(true); })) << welcome();
    EXPECT_EQ(adds(), std::vector<std::string>{kWelcomeAdd});
  } else {
    // Nothing was started on this state, so nothing can arrive later either.
    EXPECT_TRUE(adds().empty());
    EXPECT_TRUE(welcome().is_null());
  }
  // The check belongs to the first state of a run: the marker now stops any later run.
  if (c.marker_after) {
    check_first_run_welcome(app_, true);
    ASSERT_EQ(request(Json{{"kind", "state"}})["ok"], true);
    EXPECT_EQ(adds().size(), c.welcomed ? 1u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FirstRunWelcomeTest,
    ::testing::Values(WelcomeCase{"FirstRunEmptyDesk", {}, "", false, true, true},
                      WelcomeCase{"FirstRunToysOnTheDesk", {}, "spinner,knob", false, true, false},
                      WelcomeCase{"MarkerPresent", {}, "", true, true, false},
                      WelcomeCase{"TestRun", {{"TUMBLORA_TEST", "1"}}, "", false, false, false},
                      WelcomeCase{"TestRunAskingForTheWelcome",
                                  {{"TUMBLORA_TEST", "1"}, {"TUMBLORA_TEST_WELCOME", "1"}},
                                  "",
                                  false,
                                  true,
                                  true},
                      WelcomeCase{"TestRunWelcomeNotExactlyOne",
                                  {{"TUMBLORA_TEST", "1"}, {"TUMBLORA_TEST_WELCOME", "true"}},
                                  "",
                                  false,
                                  false,
                                  false},
                      WelcomeCase{
                          "TestNotExactlyOne", {{"TUMBLORA_TEST", "true"}}, "", false, true, true},
                      WelcomeCase{"TestEmpty", {{"TUMBLORA_TEST", ""}}, "", false, true, true}),
    [](const ::testing::TestParamInfo<WelcomeCase>& info) { return std::string(info.param.name); });

class WelcomeTest : public WelcomeHarness {};

TEST_F(WelcomeTest, ARefusedWelcomeLeavesTheMarkerAndNoWelcome) {
  environment_.set("TUMBLORA_STANDIN_REFUSE", "add");
  start("");
  EXPECT_TRUE(std::filesystem::exists(marker()));
  ASSERT_TRUE(wait_until([&] { return adds().size() == 1; }));
  // The same request once more, waited for to its end.
  testing::run_task(welcome_task(app_));
  EXPECT_EQ(adds(), (std::vector<std::string>{kWelcomeAdd, kWelcomeAdd}));
  EXPECT_TRUE(welcome().is_null());
}

TEST_F(WelcomeTest, AnUnansweredOrUnsentWelcomeLeavesNoWelcome) {
  testing::run_task(welcome_task(app_));  // no engine
  EXPECT_TRUE(welcome().is_null());

  environment_.set("TUMBLORA_STANDIN_SILENT", "1");
  timings().engine_reply_wait = 200ms;
  testing::run_task(start_engine(engine_));
  ASSERT_TRUE(wait_engine_connected());
  testing::run_task(welcome_task(app_));
  EXPECT_EQ(adds(), std::vector<std::string>{kWelcomeAdd});
  EXPECT_TRUE(welcome().is_null());
}

TEST_F(WelcomeTest, TheWelcomeRequestUsesIntegerScaleAndVolume) {
  EXPECT_EQ(dump_compact(welcome_request()), kWelcomeAdd);
  EXPECT_TRUE(welcome_request()["scale"].is_number_integer());
  EXPECT_TRUE(welcome_request()["volume"].is_number_integer());
}

TEST_F(WelcomeTest, AppWelcomedPublishesFalseWithOrWithoutAWelcome) {
  const auto app_welcomed_command = [&] {
    std::promise<CommandAnswer> answered;
    EXPECT_TRUE(handle_invoke(app_, "app_welcomed", Json::object(),
                              [&](CommandAnswer a) { answered.set_value(std::move(a)); }));
    return answered.get_future().get();
  };
  const Json before = current_snapshot(*engine_);
  desktop_->clear();
  const auto answer = app_welcomed_command();
  ASSERT_TRUE(answer.resolved) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  const Json after = current_snapshot(*engine_);
  EXPECT_EQ(after["welcome"], Json(false));
  EXPECT_EQ(after["version"].get<uint64_t>(), before["version"].get<uint64_t>() + 1);
  ASSERT_EQ(desktop_->events().size(), 1u);
  EXPECT_EQ(desktop_->events()[0].event, "engine:snapshot");

  publish_snapshot(*engine_, Json{{"welcome", true}});
  ASSERT_TRUE(app_welcomed_command().resolved);
  EXPECT_EQ(welcome(), Json(false));
}

}  // namespace
}  // namespace tumblora
