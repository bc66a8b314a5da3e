// The engine's messages as the shell's router sees them: the quick controls armed on a toy's
// context menu and closed when the desktop moves on, the first state's welcome check, and the
// play summaries passed to usage analytics. The last tests drive the real stand-in engine.
#include <gtest/gtest.h>

#include <condition_variable>

#include "lib/event_router.hpp"
#include "quick_menu_harness.hpp"
#include "stores/analytics.hpp"
#include "support/loopback_server.hpp"

namespace tumblora {
namespace {

using testing::wait_until;

// A null "hidden" leaves the key out, so toy("4") and toy("4", false) give two different entries.
// Other values are written as given, which lets a case pass the text "true".
Json toy(const std::string& id, const Json& hidden = nullptr) {
  Json entry{{"id", id}, {"type", "spinner"}};
  if (!hidden.is_null()) entry["hidden"] = hidden;
  return entry;
}

Json desk(Json toys, const Json& hidden = false) {
  return Json{{"hidden", hidden}, {"toys", std::move(toys)}};
}

// A message that is valid in every field, which the cases then spoil one key at a time. The id is
// taken as Json so that a number can be passed too.
Json context_menu(const Json& toy_id) {
  return Json{
      {"event", "toy_context_menu"}, {"screenX", 1000},    {"screenY", 500}, {"toyId", toy_id},
      {"windowHeight", 200},         {"windowWidth", 200}, {"windowX", 900}, {"windowY", 400}};
}

// A null state is kept as an explicit null under "state".
Json state_message(const Json& state) {
  return Json{{"event", "state"}, {"state", state}};
}

class RouterTest : public testing::ShellHarness {
 protected:
  // The router looks up the shell's records, so they are registered before a test routes its first
  // message.
  RouterTest() { register_shell(); }
};

TEST(MenuToyVisibleTest, AToyWithTheIdThatIsNotHidden) {
  struct Case {
    const char* what;
    Json toys;
    bool visible;
  };
  // Only the boolean true hides a toy; the text "true" does not. With the same id twice, one entry
  // that is not hidden is enough. Ids must match exactly as text: the number 4 and "4 " with a
  // trailing space are both other toys.
  const Case cases[] = {
      {"shown", Json::array({toy("4", false)}), true},
      {"without hidden", Json::array({toy("4")}), true},
      {"hidden", Json::array({toy("4", true)}), false},
      {"hidden as text", Json::array({toy("4", "true")}), true},
      {"another toy", Json::array({toy("5")}), false},
      {"hidden then shown", Json::array({toy("4", true), toy("4", false)}), true},
      {"id as number", Json::array({Json{{"id", 4}}}), false},
      {"id differs in case", Json::array({toy("4 ")}), false},
      {"no toys", Json::array(), false},
      {"not a list", Json::object(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_toy_visible(c.toys, "4"), c.visible) << c.what;
}

TEST(MenuAnchorTest, SixIntegersClampedToAMillion) {
  auto anchor = menu_anchor_of(context_menu("4"));
  ASSERT_TRUE(anchor);
  // The anchor lists the screen position, then the window position, then the size, while the
  // message has its keys in alphabetical order.
  EXPECT_EQ(*anchor, (MenuAnchor{1000, 500, 900, 400, 200, 200}));

  Json far = context_menu("4");
  far["screenX"] = 5000000;
  far["screenY"] = -2000000;
  // The largest signed 64-bit integer is still accepted and clamped to 1000000, so the limit has
  // to be applied before the value is narrowed to a smaller type.
  far["windowX"] = Json::parse("9223372036854775807");
  anchor = menu_anchor_of(far);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->screen_x, 1000000);
  EXPECT_EQ(anchor->screen_y, -1000000);
  EXPECT_EQ(anchor->window_x, 1000000);

  // The type decides, not the value: 320.0 is refused although it is whole, and true is not read
  // as 1. 9223372036854775808 is one more than a signed 64-bit integer holds, so it is refused
  // where the number one below it is clamped.
  for (const auto& [key, value] : std::vector<std::pair<std::string, Json>>{
           {"windowWidth", 320.0},
           {"screenX", 12.0},
           {"screenY", "500"},
           {"windowX", nullptr},
           {"windowY", true},
           {"windowHeight", Json::parse("9223372036854775808")}}) {
    // Starts again from a valid message, so each refusal is due to the one changed key.
    Json message = context_menu("4");
    message[key] = value;
    EXPECT_FALSE(menu_anchor_of(message)) << key << " " << value;
  }
  Json missing = context_menu("4");
  missing.erase("windowY");
  EXPECT_FALSE(menu_anchor_of(missing));
}

TEST_F(RouterTest, AContextMenuArmsTheQuickControlsAndTellsTheirPage) {
  // A context menu is checked against the published snapshot, so the toys must be there before the
  // message is routed.
  publish_ready_state(desk(Json::array({toy("4"), toy("5")})));
  desktop_->clear();
  route(context_menu("4"));
  EXPECT_EQ(quick_menu().toy_id, "4");
  EXPECT_EQ(quick_menu().anchor, (MenuAnchor{1000, 500, 900, 400, 200, 200}));
  EXPECT_FALSE(quick_menu().shown_at);
  const auto window = desktop_->window("menu");
  ASSERT_TRUE(window);
  EXPECT_FALSE(window->visible);  // shown only once the page has given its size
  const auto opened = desktop_->events_named("menu:open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].target, "menu");
  // The page is told the toy's id and nothing else; the anchor stays on the shell's side.
  EXPECT_TRUE(json_strict_equal(opened[0].payload, Json{{"toyId", "4"}}));

  // Another toy while open: re-armed and told again, without closing first.
  Json other = context_menu("5");
  // Shows that the clamp also holds on the routed path: 5000000 is stored as 1000000.
  other["screenX"] = 5000000;
  route(other);
  EXPECT_EQ(quick_menu().toy_id, "5");
  EXPECT_EQ(quick_menu().anchor.screen_x, 1000000);
  // A "menu:closed" between the two would mean that the change of toy closed the controls first.
  EXPECT_EQ(menu_events(), (std::vector<std::string>{"menu:open", "menu:open"}));
}

TEST_F(RouterTest, AContextMenuThatCannotBeActedOnHasNoEffect) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    Json message;
  };
  // Toy 4 is shown, toy 5 is hidden and there is no toy 6; the cases below rely on these three.
  const Json toys = Json::array({toy("4"), toy("5", true)});
  Json float_width = context_menu("4");
  float_width["windowWidth"] = 320.0;
  Json missing_key = context_menu("4");
  missing_key.erase("screenY");
  // Each case breaks one condition and leaves the others met, so a failure names the check that
  // was lost.
  const Case cases[] = {
      {"engine starting",
       [&] {
         publish_snapshot(*engine_, {{"state", desk(toys)}, {"status", "starting"}});
       },
       context_menu("4")},
      {"engine in error",
       [&] {
         publish_snapshot(*engine_, {{"state", desk(toys)}, {"status", "error"}});
       },
       context_menu("4")},
      {"toy hidden", [&] { publish_ready_state(desk(toys)); }, context_menu("5")},
      {"toy not on the desk", [&] { publish_ready_state(desk(toys)); }, context_menu("6")},
      {"all toys hidden", [&] { publish_ready_state(desk(toys, true)); }, context_menu("4")},
      {"no state yet",
       [&] {
         publish_snapshot(*engine_, {{"state", nullptr}, {"status", "ready"}});
       },
       context_menu("4")},
      {"toy id as a number",
       [&] {
         // The desk holds the id as the text "4" and the message gives the number 4, which must
         // not be converted to match.
         publish_ready_state(desk(Json::array({Json{{"id", "4"}}})));
       },
       context_menu(4)},
      {"fractional geometry", [&] { publish_ready_state(desk(toys)); }, float_width},
      {"missing geometry", [&] { publish_ready_state(desk(toys)); }, missing_key},
  };
  for (const auto& c : cases) {
    c.prepare();
    // Cleared after the preparation, because publishing a snapshot sends an event of its own and
    // would fail the check for no events.
    desktop_->clear();
    route(c.message);
    EXPECT_FALSE(quick_menu().toy_id) << c.what;
    EXPECT_TRUE(desktop_->window_calls().empty()) << c.what;
    EXPECT_TRUE(desktop_->events().empty()) << c.what;
  }

  publish_ready_state(desk(toys));
  // Everything else is valid here, so only the flag refuses the menu. It stays set on the engine,
  // so this case comes last.
  engine_->stopping = true;
  route(context_menu("4"));
  EXPECT_FALSE(quick_menu().toy_id) << "while stopping";
}

TEST_F(RouterTest, AWindowThatCannotBeMadeKeepsTheArmedToyWithoutAnEvent) {
  publish_ready_state(desk(Json::array({toy("4")})));
  // The toy is armed before the window is made, and a failure does not undo that. "menu:open" is
  // held back, since there is no page to receive it.
  desktop_->fail_window_creation(true);
  route(context_menu("4"));
  EXPECT_EQ(quick_menu().toy_id, "4");
  EXPECT_TRUE(menu_events().empty());
}

TEST_F(RouterTest, AStateClosesTheQuickControlsWhenTheirToyIsGoneOrHidden) {
  struct Case {
    const char* what;
    Json state;
    bool closes;
  };
  // Closing follows the same rule as arming: the controls stay while an entry with the toy's id is
  // shown on a desk that is not hidden. A toy list or state that cannot be read counts as the toy
  // being gone.
  const Case cases[] = {
      {"toy shown", desk(Json::array({toy("4", false)})), false},
      {"toy without hidden", desk(Json::array({toy("4")})), false},
      {"hidden then shown", desk(Json::array({toy("4", true), toy("4", false)})), false},
      {"toy removed", desk(Json::array({toy("5")})), true},
      {"toy hidden", desk(Json::array({toy("4", true)})), true},
      {"all toys hidden", desk(Json::array({toy("4")}), true), true},
      {"toys not a list", desk(Json::object()), true},
      {"no state at all", nullptr, true},
  };
  // Published once for the whole loop. The cases rely on routed states leaving this snapshot
  // alone, because toy 4 must be armable again after a case that removed it.
  publish_ready_state(desk(Json::array({toy("4")})));
  for (const auto& c : cases) {
    route(context_menu("4"));
    // Stops here if arming failed, since the check after the state would otherwise find no toy for
    // the wrong reason.
    ASSERT_EQ(quick_menu().toy_id, "4");
    // Removes the "menu:open" just sent, so only a closing can appear in the comparison.
    desktop_->clear();
    route(state_message(c.state));
    EXPECT_EQ(!quick_menu().toy_id.has_value(), c.closes) << c.what;
    EXPECT_EQ(menu_events(),
              c.closes ? std::vector<std::string>{"menu:closed"} : std::vector<std::string>{})
        << c.what;
  }
}

TEST_F(RouterTest, AStateWithNothingOpenClosesNothingAndChecksTheWelcomeOnce) {
  route(state_message(desk(Json::array())));
  route(state_message(desk(Json::array({toy("1")}))));
  EXPECT_TRUE(desktop_->events().empty());
  // The one entry is true for the empty desk of the first state; the second state, with a toy,
  // adds no entry.
  EXPECT_EQ(first_state_checks(), std::vector<bool>{true});
}

TEST_F(RouterTest, TheFirstStateReportsADeskWithToys) {
  route(state_message(desk(Json::array({toy("1")}))));
  // The reverse order: a desk that becomes empty later is not taken for a first start, so the
  // single entry stays false.
  route(state_message(desk(Json::array())));
  EXPECT_EQ(first_state_checks(), std::vector<bool>{false});
}

TEST_F(RouterTest, APressedToyClosesTheQuickControls) {
  publish_ready_state(desk(Json::array({toy("4")})));
  route(context_menu("4"));
  // The press is on the very toy whose controls are open, and it closes them all the same.
  route(Json{{"event", "toy_pressed"}, {"toyId", "4"}});
  EXPECT_FALSE(quick_menu().toy_id);
  EXPECT_EQ(menu_events(), (std::vector<std::string>{"menu:open", "menu:closed"}));
}

TEST_F(RouterTest, OtherMessagesHaveNoEffect) {
  publish_ready_state(desk(Json::array({toy("4")})));
  // With the controls open, a message wrongly taken for a press or a state would show up as a
  // closing.
  route(context_menu("4"));
  desktop_->clear();
  // The event name is matched with its case, and must be text under "event". The number, the
  // missing key, the list and the bare string also show that the shape is checked before a field
  // is read.
  for (const Json& message : {Json{{"event", "Toy_pressed"}}, Json{{"event", 7}},
                              Json{{"kind", "state"}}, Json::array(), Json("toy_pressed")}) {
    route(message);
  }
  EXPECT_EQ(quick_menu().toy_id, "4");
  EXPECT_TRUE(desktop_->events().empty());
  // A message with "state" under "kind" does not use up the first-state check.
  EXPECT_TRUE(first_state_checks().empty());
}

// The analytics endpoint: every body it receives.
class Capture {
 public:
  Capture() {
    // Called on a server thread while the test runs on its own, hence the lock around the list.
    server_.server().Post("/capture", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard guard(lock_);
      bodies_.push_back(request.body);
      arrived_.notify_all();
    });
    server_.start();
  }
  std::string url() const { return server_.base_url() + "/capture"; }
  std::vector<std::string> bodies() const {
    std::lock_guard guard(lock_);
    return bodies_;
  }

 private:
  testing::LoopbackServer server_;
  // Mutable so that the const bodies() can take it.
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> bodies_;
};

TEST(RouterTelemetryTest, OnlyPlaySummariesGoToUsageAnalytics) {
  Capture capture;
  testing::TempFolder folder;
  testing::write_text(
      folder.path() / "telemetry.json",
      R"({"consent":"granted","firstRun":1,"installId":"00112233445566778899aabbccddeeff"})");
  auto store = load_telemetry_store(folder.path() / "telemetry.json",
                                    AnalyticsService{capture.url(), "phc_key", std::nullopt});
  auto desktop = std::make_shared<testing::RecordingDesktop>();
  AppHandle app(desktop);
  // Only the telemetry store is supplied; the messages routed here need neither of the two null
  // records.
  app.manage(std::make_shared<Shell>(nullptr, nullptr, store, std::chrono::steady_clock::now()));
  route_engine_event(app,
                     Json{{"event", "telemetry"},
                          {"name", "play_summary"},
                          {"props", {{"minutes", 3}, {"presses", 12}, {"type", "spinner"}}}},
                     nullptr);
  // Two refusals by name: another event, and then the right name with a different case.
  route_engine_event(app, Json{{"event", "telemetry"}, {"name", "app_started"}, {"props", {}}},
                     nullptr);
  route_engine_event(app, Json{{"event", "telemetry"}, {"name", "Play_summary"}, {"props", {}}},
                     nullptr);
  // Without "props" the summary goes on with null, which analytics then refuses.
  route_engine_event(app, Json{{"event", "telemetry"}, {"name", "play_summary"}}, nullptr);
  // Events are sent in the background. Waiting until none is left in flight makes the count below
  // final, so a message wrongly passed on would be counted as well.
  ASSERT_TRUE(wait_for_events_in_flight(std::chrono::seconds(30)));
  const auto bodies = capture.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_NE(bodies[0].find(R"("event":"play_summary")"), std::string::npos) << bodies[0];
  // Matches one unbroken piece of the body, so the three values must stand together in this order
  // with nothing added between them.
  EXPECT_NE(bodies[0].find(R"("minutes":3,"presses":12,"type":"spinner")"), std::string::npos)
      << bodies[0];
  app.release_records();
}

// With the stand-in engine: its own messages open and close the quick controls.
TEST_F(RouterTest, TheEnginesContextMenuOpensTheQuickControlsAndItsStateClosesThem) {
  // Two toys are needed: the first is removed along the way and the second is still there for the
  // hiding step.
  launch_engine("spinner,clicker");
  // The ids are read from the engine's own state, so nothing here depends on how it numbers its
  // toys.
  const Json toys = current_snapshot(*engine_)["state"]["toys"];
  const std::string first = toys[0]["id"].get<std::string>();
  const std::string second = toys[1]["id"].get<std::string>();
  const auto emit = [&](const Json& message) {
    return request(Json{{"kind", "standin_emit"}, {"messages", Json::array({message})}});
  };
  // The events are not cleared between the steps, so both counts keep growing: each opening and
  // closing raises its own count by one, up to 3.
  const auto opened_count = [&] { return desktop_->events_named("menu:open").size(); };
  const auto closed_count = [&] { return desktop_->events_named("menu:closed").size(); };

  emit(context_menu(first));
  ASSERT_TRUE(wait_until([&] { return opened_count() == 1; }));
  const auto opened = desktop_->events_named("menu:open");
  EXPECT_EQ(opened[0].target, "menu");
  EXPECT_TRUE(json_strict_equal(opened[0].payload, Json{{"toyId", first}}));
  EXPECT_EQ(quick_menu().toy_id, first);

  // Sent without a "toyId": a press closes the controls whichever toy it was on.
  emit(Json{{"event", "toy_pressed"}});
  ASSERT_TRUE(wait_until([&] { return closed_count() == 1; }));
  EXPECT_FALSE(quick_menu().toy_id);

  // The toy taken off the desk: the engine's next state closes its quick controls.
  emit(context_menu(first));
  ASSERT_TRUE(wait_until([&] { return opened_count() == 2; }));
  // The reply only confirms the removal. The closing comes from the state that the engine sends,
  // so it is waited for separately.
  EXPECT_EQ(request(Json{{"kind", "remove"}, {"id", first}})["ok"], true);
  ASSERT_TRUE(wait_until([&] { return closed_count() == 2; }));

  // All toys hidden: closed as well.
  emit(context_menu(second));
  ASSERT_TRUE(wait_until([&] { return opened_count() == 3; }));
  // Toy 4's counterpart here stays on the desk, so it is the hiding alone that closes its
  // controls.
  EXPECT_EQ(request(Json{{"kind", "hide_all"}, {"hidden", true}})["ok"], true);
  ASSERT_TRUE(wait_until([&] { return closed_count() == 3; }));
  EXPECT_FALSE(quick_menu().toy_id);
  // The engine started with toys, so the single check is false, and the states that followed added
  // no other.
  EXPECT_EQ(first_state_checks(), std::vector<bool>{false});
}

}  // namespace
}  // namespace tumblora
