// The quick-controls window on a recording desktop: how it is made, when closing it hides it and
// tells its page, the focus grace, and the page's menu_* commands.
#include <gtest/gtest.h>

#include "context/context.hpp"
#include "lib/menu_commands.hpp"
#include "lib/page_commands.hpp"
#include "lib/quick_menu.hpp"
#include "quick_menu_harness.hpp"

namespace tumblora {
namespace {

using platform::WindowEvent;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

class QuickMenuTest : public testing::ShellHarness {
 protected:
  // The shell comes first because the quick-menu helpers go through `shell_`. The context supplies
  // the entry from which the main window is built, which menu_customize needs.
  QuickMenuTest() {
    register_shell();
    app_.set_context(std::make_shared<const Context>(build_context({})));
  }

  // The quick controls armed for a toy, as the router leaves them.
  void arm(const std::string& toy_id, MenuAnchor anchor = {1000, 500, 900, 300, 200, 200}) {
    // Starting from a fresh state also drops any `shown_at` from an earlier showing, so an armed
    // toy counts as not shown yet.
    QuickMenuState state;
    state.toy_id = toy_id;
    state.anchor = anchor;
    set_quick_menu(state);
  }

  // A page call through the application's command table, answered at once.
  CommandAnswer call(const std::string& name, const Json& args) {
    // The callback writes to this local by reference, so the helper suits only commands that
    // answer before handle_invoke returns. If no answer came, the test is marked failed and goes
    // on with a rejection instead of reading an empty optional.
    std::optional<CommandAnswer> answer;
    EXPECT_TRUE(handle_invoke(app_, name, args, [&](CommandAnswer a) { answer = std::move(a); }));
    EXPECT_TRUE(answer) << name << " gave no answer";
    return answer.value_or(CommandAnswer::reject("no answer"));
  }
};

TEST_F(QuickMenuTest, TheWindowIsMadeOnceWithItsFixedSettings) {
  ASSERT_TRUE(ensure_menu_window(app_));
  const auto window = desktop_->window("menu");
  ASSERT_TRUE(window);
  const auto& config = window->config;
  EXPECT_EQ(config.url, "index.html?menu");
  EXPECT_EQ(config.title, "Tumblora quick controls");
  EXPECT_EQ(config.width, 240);
  EXPECT_EQ(config.height, 320);
  EXPECT_TRUE(config.resizable);
  EXPECT_FALSE(config.visible);
  EXPECT_FALSE(config.decorations);
  EXPECT_TRUE(config.always_on_top);
  EXPECT_FALSE(config.focus);
  EXPECT_TRUE(config.skip_taskbar);
  EXPECT_FALSE(config.shadow);
  EXPECT_FALSE(window->visible);
  EXPECT_TRUE(desktop_->has_window_event_handler("menu"));

  ASSERT_TRUE(ensure_menu_window(app_));  // found, not made again
  EXPECT_EQ(desktop_->window_calls(), (std::vector<std::string>{"create menu", "handler menu"}));

  // With creation failing from here on, a true result can only mean that the existing window
  // survived the close request and was found.
  desktop_->fail_window_creation(true);
  desktop_->fire_window_event("menu", WindowEvent::close_requested);  // kept: still found
  EXPECT_TRUE(ensure_menu_window(app_));
}

TEST_F(QuickMenuTest, AWindowThatCannotBeMadeGivesNone) {
  desktop_->fail_window_creation(true);
  EXPECT_FALSE(ensure_menu_window(app_));
}

// Once the window exists, either an armed toy or a visible window is enough for it to be hidden
// and its page told; with neither, the page hears nothing. The toy id is cleared in each case, the
// anchor is not.
TEST_F(QuickMenuTest, ClosingHidesAndTellsThePageOnlyWhenSomethingWasOpen) {
  // Never made: only the state is cleared.
  arm("4");
  close_menu(app_);
  EXPECT_FALSE(quick_menu().toy_id);
  EXPECT_TRUE(desktop_->window_calls().empty());
  EXPECT_TRUE(desktop_->events().empty());

  // Made, hidden, nothing open: neither hidden again nor told.
  ASSERT_TRUE(ensure_menu_window(app_));
  desktop_->clear();
  close_menu(app_);
  EXPECT_TRUE(desktop_->window_calls().empty());
  EXPECT_TRUE(desktop_->events().empty());

  // Armed but not shown yet: hidden again and told.
  arm("4", {1, 2, 3, 4, 5, 6});
  close_menu(app_);
  EXPECT_EQ(desktop_->window_calls(), std::vector<std::string>{"hide menu"});
  const auto events = desktop_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "menu");
  EXPECT_EQ(events[0].event, "menu:closed");
  EXPECT_TRUE(events[0].payload.is_null());
  EXPECT_EQ(quick_menu().anchor, (MenuAnchor{1, 2, 3, 4, 5, 6}));  // the anchor stays

  // Shown with no toy (the toy id already cleared elsewhere): the visible window is hidden.
  desktop_->clear();
  desktop_->show_window("menu");
  close_menu(app_);
  EXPECT_EQ(desktop_->window_calls(), (std::vector<std::string>{"show menu", "hide menu"}));
  EXPECT_EQ(menu_events(), std::vector<std::string>{"menu:closed"});
}

TEST_F(QuickMenuTest, ACloseRequestHidesTheWindowAndKeepsIt) {
  ASSERT_TRUE(ensure_menu_window(app_));
  arm("4");
  desktop_->show_window("menu");
  // The handler installed by ensure_menu_window takes the request, which keeps the window. Without
  // a handler the recording desktop destroys it, and a later test uses that to get rid of the
  // window.
  EXPECT_TRUE(desktop_->fire_window_event("menu", WindowEvent::close_requested));
  EXPECT_FALSE(desktop_->window("menu")->visible);
  EXPECT_FALSE(quick_menu().toy_id);
  EXPECT_EQ(menu_events(), std::vector<std::string>{"menu:closed"});
}

TEST_F(QuickMenuTest, FocusLossClosesOnlyAfterTheGrace) {
  ASSERT_TRUE(ensure_menu_window(app_));
  struct Case {
    const char* what;
    std::optional<steady_clock::duration> shown_ago;
    std::chrono::milliseconds grace;
    bool closes;
  };
  // The hour-long grace keeps a slow run from outlasting it. In the 400 ms case the age equals the
  // grace or slightly exceeds it by the time the handler looks, so the grace must be over at its
  // limit. A window without a showing time has no grace at all.
  const Case cases[] = {
      {"never shown", std::nullopt, 400ms, true},
      {"shown just now", 0ms, 1h, false},
      {"shown 400 ms ago", 400ms, 400ms, true},
      {"shown long ago", 1h, 400ms, true},
  };
  for (const auto& c : cases) {
    // The timings are shared by the whole process; the harness restores them when the test ends.
    timings().menu_focus_grace = c.grace;
    QuickMenuState state;
    state.toy_id = "4";
    if (c.shown_ago) state.shown_at = steady_clock::now() - *c.shown_ago;
    set_quick_menu(state);
    // An earlier round may have hidden the window, so it is shown again each time. The log is
    // cleared afterwards so that only the effects of the focus event are counted.
    desktop_->show_window("menu");
    desktop_->clear();
    EXPECT_TRUE(desktop_->fire_window_event("menu", WindowEvent::focus_lost));
    EXPECT_EQ(quick_menu().toy_id.has_value(), !c.closes) << c.what;
    EXPECT_EQ(desktop_->window("menu")->visible, !c.closes) << c.what;
    EXPECT_EQ(menu_events().size(), c.closes ? 1u : 0u) << c.what;
  }
  // Gaining the focus changes nothing.
  desktop_->clear();
  EXPECT_TRUE(desktop_->fire_window_event("menu", WindowEvent::focus_gained));
  EXPECT_TRUE(desktop_->events().empty());
}

TEST_F(QuickMenuTest, MenuCurrentAndMenuCloseThroughTheCommandTable) {
  EXPECT_TRUE(call("menu_current", Json::object()).value.is_null());
  arm("17");
  const auto current = call("menu_current", Json::object());
  ASSERT_TRUE(current.resolved);
  EXPECT_EQ(current.value, "17");
  // The window has to exist before menu_close; otherwise only the state would be cleared and no
  // "menu:closed" sent. It need not be visible, since the armed toy is enough.
  ASSERT_TRUE(ensure_menu_window(app_));
  const auto closed = call("menu_close", Json::object());
  EXPECT_TRUE(closed.resolved);
  EXPECT_TRUE(closed.value.is_null());
  EXPECT_EQ(menu_events(), std::vector<std::string>{"menu:closed"});
  EXPECT_TRUE(call("menu_current", Json::object()).value.is_null());
}

TEST_F(QuickMenuTest, MenuSizePlacesAndShowsTheWindowOnce) {
  desktop_->set_monitors(
      std::vector<platform::MonitorInfo>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5}});
  arm("4", {1000, 500, 900, 300, 200, 200});
  const auto answer = call("menu_size", Json{{"width", 240}, {"height", 300}});
  EXPECT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.value.is_null());
  // At scale 1.5 the size is 240 * 1.5 = 360 by 300 * 1.5 = 450. The toy's window ends at 900 +
  // 200 = 1100, and a gap of 8 gives x 1108; y is 24 above the click, 500 - 24 = 476. Showing
  // comes last, so the window never appears at an old size or place.
  EXPECT_EQ(desktop_->window_calls(),
            (std::vector<std::string>{"create menu", "handler menu", "size menu 360x450",
                                      "move menu 1108,476", "show menu"}));
  const auto first_shown = quick_menu().shown_at;
  ASSERT_TRUE(first_shown);

  // The page laid itself out again: resized and moved, neither shown again nor re-timed.
  desktop_->clear();
  // 240.5 * 1.5 = 360.75 is rounded up to 361, and 200 * 1.5 is 300. The position stays the same
  // because it follows from the unchanged anchor.
  menu_size(app_, *shell_, 240.5, 200);
  EXPECT_EQ(desktop_->window_calls(),
            (std::vector<std::string>{"size menu 361x300", "move menu 1108,476"}));
  // The focus grace is measured from this time, so setting it again on every layout would keep
  // extending the grace.
  EXPECT_EQ(quick_menu().shown_at, first_shown);
}

TEST_F(QuickMenuTest, MenuSizeOnTheSecondMonitor) {
  desktop_->set_monitors(
      std::vector<platform::MonitorInfo>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5},
                                         {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 1.0}});
  arm("4", {2500, 600, 2400, 550, 150, 150});
  // The click at x 2500 lies on the second monitor, whose scale of 1.0 leaves the size at 240 by
  // 300; the first monitor's scale would give 360 by 450. The position is 2400 + 150 + 8 = 2558
  // and 600 - 24 = 576.
  menu_size(app_, *shell_, 240, 300);
  EXPECT_EQ(desktop_->window_calls(),
            (std::vector<std::string>{"create menu", "handler menu", "size menu 240x300",
                                      "move menu 2558,576", "show menu"}));
}

TEST_F(QuickMenuTest, MenuSizeDoesNothingWithoutAnOpenToyOrAnAcceptedSize) {
  menu_size(app_, *shell_, 240, 300);  // nothing open
  arm("4");
  // Each pair has one side out of range. Zero and the upper limits, 800 wide and 1200 high, are
  // themselves excluded, and the size is checked before a window is made, so the log stays empty.
  for (const auto& [width, height] : std::vector<std::pair<double, double>>{
           {0, 300}, {800, 300}, {240, 0}, {240, 1200}, {-5, 300}}) {
    menu_size(app_, *shell_, width, height);
  }
  EXPECT_TRUE(desktop_->window_calls().empty());
  EXPECT_FALSE(quick_menu().shown_at);

  // A width that is not a number never reaches the body.
  const auto refused = call("menu_size", Json{{"width", "240"}, {"height", 300}});
  EXPECT_FALSE(refused.resolved);
  EXPECT_NE(refused.error.find("`width`"), std::string::npos) << refused.error;
  EXPECT_TRUE(desktop_->window_calls().empty());

  // No monitor list: the window is found or made, but neither moved nor shown.
  desktop_->set_monitors(std::nullopt);
  menu_size(app_, *shell_, 240, 300);
  desktop_->set_monitors(std::vector<platform::MonitorInfo>{});
  menu_size(app_, *shell_, 240, 300);
  EXPECT_EQ(desktop_->window_calls(), (std::vector<std::string>{"create menu", "handler menu"}));
  EXPECT_FALSE(quick_menu().shown_at);

  // No window to be had: nothing more.
  desktop_->fire_window_event("menu", WindowEvent::close_requested);
  desktop_->set_window_event_handler("menu", nullptr);
  desktop_->fire_window_event("menu", WindowEvent::close_requested);  // now destroyed
  desktop_->fail_window_creation(true);
  desktop_->set_monitors(std::vector<platform::MonitorInfo>{{}});
  desktop_->clear();
  arm("4");
  menu_size(app_, *shell_, 240, 300);
  EXPECT_EQ(desktop_->window_calls(), std::vector<std::string>{"create menu"});
}

TEST_F(QuickMenuTest, MenuCustomizePublishesTheNextSerialForTheOpenToy) {
  // Raise the snapshot's version to 41.
  while (current_snapshot(*engine_)["version"].get<int64_t>() < 41) {
    publish_snapshot(*engine_, Json{{"status", "ready"}});
  }
  ASSERT_TRUE(ensure_menu_window(app_));

  // Not the open toy, or nothing open: nothing at all.
  call("menu_customize", Json{{"toyId", "12"}});
  arm("4");
  call("menu_customize", Json{{"toyId", "44"}});
  // An unchanged version proves that nothing was published for either call, and the toy armed as
  // "4" stays open.
  EXPECT_EQ(current_snapshot(*engine_)["version"], 41);
  EXPECT_TRUE(quick_menu().toy_id);
  EXPECT_FALSE(desktop_->window("main"));

  desktop_->clear();
  const auto answer = call("menu_customize", Json{{"toyId", "4"}});
  EXPECT_TRUE(answer.resolved);
  EXPECT_TRUE(answer.value.is_null());
  const Json snapshot = current_snapshot(*engine_);
  // The serial is the version of the snapshot that carries it, 41 + 1 = 42. As versions grow, a
  // second request for the same toy gets a different serial.
  EXPECT_EQ(snapshot["version"], 42);
  EXPECT_TRUE(json_strict_equal(snapshot["inspectorRequest"], Json{{"serial", 42}, {"toyId", "4"}}))
      << snapshot["inspectorRequest"];
  EXPECT_FALSE(quick_menu().toy_id);
  EXPECT_EQ(menu_events(), std::vector<std::string>{"menu:closed"});
  const auto main = desktop_->window("main");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->visible);
  EXPECT_EQ(main->title, "Tumblora");
  // The log was cleared just before the call, so this one event is the whole push: the request
  // travels in a single snapshot, not in an extra one.
  const auto pushed = desktop_->events_named("engine:snapshot");
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].payload["inspectorRequest"]["serial"], 42);
}

TEST_F(QuickMenuTest, MenuCustomizeWithoutANumericVersionUsesSerialOne) {
  {
    // The snapshot belongs to the engine, so it is changed under the engine's lock. The lock is
    // confined to this block and released before menu_customize publishes.
    std::lock_guard guard(engine_->lock);
    engine_->app_snapshot["version"] = "x";
  }
  arm("4");
  menu_customize(app_, *shell_, "4");
  // A version that is not a number counts as 0, so the next serial is 0 + 1 = 1.
  EXPECT_EQ(current_snapshot(*engine_)["inspectorRequest"]["serial"], 1);
}

}  // namespace
}  // namespace tumblora
