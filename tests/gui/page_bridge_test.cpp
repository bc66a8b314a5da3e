// The page bridge in a real WebKitGTK view: the page's calls, their answers and rejections, events
// to listeners, the desktop layer's own commands, and what the page may not do.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/tray_service.hpp"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "context/embedded_page_files.hpp"
#include "engine/engine.hpp"
#include "gui_support.hpp"
#include "lib/dispatcher.hpp"
#include "lib/page_commands.hpp"
#include "lib/setup_app.hpp"
#include "platform/gtk_host.hpp"

namespace tumblora {
namespace {

using testing::GuiHost;
using testing::pump_for;
using testing::pump_until;

// An answer of about 1.4 MB, as a pack image's data URL is.
const std::string& large_text() {
  // The prefix is 22 characters, so the text is 1400022 long. The script in the reload test
  // compares against that number and must change with it.
  static const std::string text = "data:image/png;base64," + std::string(1400000, 'A');
  return text;
}

// An answer with many keys and levels, as a full snapshot is.
const Json& large_object() {
  static const Json value = [] {
    Json toys = Json::array();
    // The reload test's script expects exactly 400 toys and reads the third rotation value of
    // toys[399], so the count and the 0.3 below are tied to it.
    for (int i = 0; i < 400; ++i) {
      toys.push_back(Json{{"id", std::to_string(i)},
                          {"look",
                           {{"colors", {{"body", "#a0b0c0"}, {"cap", "#ffffff"}}},
                            {"options", {{"finish", "brushed-steel"}}},
                            {"rotation", {0.1, 0.2, 0.3}}}},
                          {"scale", 1.25},
                          {"type", "spinner-" + std::to_string(i % 7)}});
    }
    return Json{{"state", {{"toys", toys}}}, {"status", "ready"}, {"version", 7}};
  }();
  return value;
}

// Destroys the toplevel whose view shows `uri`.
void destroy_window_showing(const std::string& uri) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    // A toplevel holding something other than a web view is passed over, and g_strcmp0 copes with
    // the null URI of a view that has loaded nothing.
    if (child && WEBKIT_IS_WEB_VIEW(child) &&
        g_strcmp0(webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child)), uri.c_str()) == 0) {
      gtk_widget_destroy(GTK_WIDGET(item->data));
    }
  }
  // The list itself belongs to the caller and is freed here; the windows in it do not.
  g_list_free(toplevels);
}

// Commands of this test beside the application's own table.
const CommandDispatcher& test_commands() {
  // Built on first use and shared by the tests that follow, which works because the handlers keep
  // no state and capture nothing from a fixture.
  static const CommandDispatcher dispatcher({
      main_command(
          "test_echo", [](Json value) { return value; }, any_arg("value")),
      main_command(
          "test_refuse", [](std::string text) { return CommandAnswer::reject(std::move(text)); },
          text_arg("text")),
      main_command("test_large_text", [] { return Json(large_text()); }),
      main_command("test_large_object", [] { return large_object(); }),
  });
  return dispatcher;
}

// Fixture with a running host, a managed engine and the test page. Calls go first to the test's
// own commands and then to the application's, so a test can use either through the same bridge.
class PageBridgeTest : public ::testing::Test {
 protected:
  // The handler and the engine are both in place before gui.start(), so a call made by the page
  // once it runs finds them.
  void SetUp() override {
    gui.host().set_invoke_handler(
        [this](std::string_view name, const Json& args, Responder respond) {
          // A true result means the name was taken and the responder is in use. Otherwise the same
          // responder goes on to the application's table, whose own rejections the tests also
          // check.
          if (test_commands().dispatch(gui.app(), name, args, respond)) return true;
          return handle_invoke(gui.app(), name, args, respond);
        });
    engine = create_engine(gui.app(), profile.profile());
    gui.app().manage(engine);
    gui.start();
  }

  // The rejection of a call, as the page receives it: its type and text.
  Json rejection(const std::string& call) {
    // A call that resolves gives the bare string 'resolved', which can't equal the expected
    // two-element array, so a missing rejection fails the comparison. The typeof shows whether the
    // page got a string or an Error object.
    return gui.value("main", "try { await " + call +
                                 "; return 'resolved'; } catch (e) { return [typeof e, e]; }");
  }

  // Declared before gui, whose initializer reads it, and therefore also destroyed after it.
  testing::TempProfile profile;
  GuiHost gui{profile.profile(), testing::test_page_files()};
  EnginePtr engine;
};

TEST_F(PageBridgeTest, InvokeRoundTripResolvesWithTheJsonAnswer) {
  // Integer, fraction, non-ASCII text, null and boolean cross the bridge twice, once as argument
  // and once as answer. The compact dump can be pasted into the script because JSON is also a
  // valid JavaScript expression.
  const Json value = {{"b", {1, 2.5, "ä", nullptr}}, {"a", true}};
  const Json echoed =
      gui.value("main", "return await window.__TUMBLORA_BRIDGE__.invoke('test_echo', {value: " +
                            dump_compact(value) + "});");
  EXPECT_TRUE(json_strict_equal(echoed, value)) << echoed;

  // Publishing first gives the snapshot content set by this test, so the comparison covers more
  // than an initial state.
  publish_snapshot(*engine, Json{{"welcome", true}});
  const Json snapshot =
      gui.value("main", "return await window.__TUMBLORA_BRIDGE__.invoke('engine_snapshot', {});");
  EXPECT_TRUE(json_strict_equal(snapshot, current_snapshot(*engine))) << snapshot;
}

TEST_F(PageBridgeTest, RejectionsArriveAsThePlainText) {
  // Apostrophe, double quotes and a dash outside ASCII must reach the page as they are, with no
  // escaping left over from the script or the answer.
  const std::string text = "Couldn't send. Check your \"connection\" — and try again.";
  EXPECT_EQ(rejection("window.__TUMBLORA_BRIDGE__.invoke('test_refuse', {text: " +
                      dump_compact(Json(text)) + "})"),
            Json::array({"string", text}));

  // The dispatcher's own rejections: an unknown name (as sent), and an argument of the wrong type.
  EXPECT_EQ(rejection("window.__TUMBLORA_BRIDGE__.invoke('engine_Snapshot ', {})"),
            Json::array({"string", "Command engine_Snapshot  not found"}));
  // The tail of this message is the JSON library's own exception text, so the expectation depends
  // on its wording as well as on the dispatcher's.
  EXPECT_EQ(rejection("window.__TUMBLORA_BRIDGE__.invoke('test_refuse', {text: 7})"),
            Json::array({"string",
                         "invalid args `text` for command `test_refuse`: "
                         "[json.exception.type_error.302] type must be string, but is number"}));
}

// Large answers back to back, with the page loaded anew between rounds: answers built outside the
// context of the message they answer corrupt the web engine's heap within a few hundred of these.
TEST_F(PageBridgeTest, LargeAnswersBackToBackAcrossReloadsArriveWhole) {
  // Promise.all keeps a text call and an object call in flight together. Failures are counted
  // rather than thrown, so a round reports how many answers were damaged.
  const std::string calls = R"(
    const bridge = window.__TUMBLORA_BRIDGE__;
    let wrong = 0;
    for (let i = 0; i < 60; ++i) {
      const [text, object] = await Promise.all([bridge.invoke('test_large_text'),
                                                bridge.invoke('test_large_object')]);
      if (text.length !== 1400022 || !text.startsWith('data:image/png;base64,AAAA')) ++wrong;
      if (object.state.toys.length !== 400 || object.state.toys[399].look.rotation[2] !== 0.3) {
        ++wrong;
      }
    }
    return wrong;)";
  // Each round makes 60 pairs of calls, so four rounds bring 480 large answers.
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(gui.value("main", calls), 0) << "round " << round;
    gui.value("main", "location.reload(); return true;");
    // The script above returns before the reload has finished. The pause lets it get under way, so
    // that the wait below is meant for the new page and not the old one.
    pump_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(gui.wait_for_page("main")) << "round " << round;
  }
}

// A call answered later from another thread, a call answered twice (the first answer counts), and
// a call whose window is gone before its answer comes.
TEST_F(PageBridgeTest, AnswersFromOtherThreadsCountOnceAndOutliveTheirWindow) {
  std::vector<std::thread> answering;
  const auto join_all = [&answering] {
    for (auto& thread : answering) {
      if (thread.joinable()) thread.join();
    }
  };
  // A failed ASSERT returns from the test early, and destroying a std::thread that is still
  // joinable terminates the program. This guard is declared after the vector, so it runs first and
  // joins the threads on every way out; the joinable check lets join_all run twice.
  struct JoinAtEnd {
    std::function<void()> join;
    ~JoinAtEnd() { join(); }
  } join_at_end{join_all};
  // Replaces the fixture's handler for this test; names other than test_later go to the test
  // commands alone.
  gui.host().set_invoke_handler([&](std::string_view name, const Json& args, Responder respond) {
    if (name == "test_later") {
      // The thread holds its own copies of the responder and the arguments, since the handler
      // returns long before the answer is given.
      answering.emplace_back([respond, value = args] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        respond(CommandAnswer::resolve(value));
        respond(CommandAnswer::reject("a second answer"));
      });
      return true;
    }
    return test_commands().dispatch(gui.app(), name, args, respond);
  });
  // The answer to test_later is its whole argument object. Promise.all keeps the order of the
  // calls, so the result is the same whichever thread finishes first.
  EXPECT_EQ(gui.value("main", R"(
    const bridge = window.__TUMBLORA_BRIDGE__;
    return await Promise.all([1, 2, 3].map((n) => bridge.invoke('test_later', {n})));)"),
            Json::parse(R"([{"n":1},{"n":2},{"n":3}])"));

  ASSERT_TRUE(gui.open_window("menu", "index.html?menu"));
  ASSERT_TRUE(gui.wait_for_page("menu"));
  // The call is deliberately not awaited: the script returns at once and leaves the answer
  // outstanding.
  gui.value("menu", "window.__TUMBLORA_BRIDGE__.invoke('test_later', {n: 4}); return true;");
  // Three calls from main and this one make four. Waiting for the fourth thread proves the host
  // has taken the call before its window is destroyed, and the thread's 50 ms sleep leaves time
  // for the window to go first.
  ASSERT_TRUE(pump_until([&] { return answering.size() == 4; }));
  destroy_window_showing("tumblora://localhost/index.html?menu");
  ASSERT_TRUE(pump_until([&] { return !gui.host().has_window("menu"); }));
  // After the join both answers have been given. The pump then runs whatever they queued on the
  // main loop, and the last call shows that the host still works.
  join_all();
  pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(
      gui.value("main", "return await window.__TUMBLORA_BRIDGE__.invoke('test_echo', {value: 5});"),
      5);
}

TEST_F(PageBridgeTest, OnlyListenAndUnlistenOfTheDesktopCommandsAreGranted) {
  // The rejection names both the command and the calling window's label. The listen and unlisten
  // calls that do work are exercised in the next test.
  for (const char* command : {"event:emit", "window:hide", "webview:set_webview_size",
                              "opener:open_url", "clipboard-manager:write_text"}) {
    const Json result = rejection(std::string("window.__TUMBLORA_BRIDGE__.invoke('") + command +
                                  "', {event: 'x', id: 1})");
    EXPECT_EQ(result, Json::array({"string", std::string("Command ") + command +
                                                 " not allowed on window main"}));
  }
}

TEST_F(PageBridgeTest, EventsReachListenersUntilTheyUnlisten) {
  ASSERT_TRUE(gui.open_window("menu", "index.html?menu"));
  ASSERT_TRUE(gui.wait_for_page("menu"));
  // Each page records what it hears in its own window.got, tagged by listener, and returns the id
  // that unlisten needs later.
  const std::string listen = R"(
    window.got = [];
    const bridge = window.__TUMBLORA_BRIDGE__;
    window.pingId = await bridge.listen('test:ping', (p) => window.got.push(['ping', p]));
    await bridge.listen('test:mark', (p) => window.got.push(['mark', p]));
    return window.pingId;)";
  const Json id = gui.value("main", listen);
  EXPECT_TRUE(id.is_number_integer()) << id;
  gui.value("menu", listen);

  const auto got = [&](const std::string& label) { return gui.value(label, "return window.got;"); };
  gui.host().emit_all("test:ping", Json{{"n", 1}});
  gui.host().emit_to("menu", "test:ping", Json{{"n", 2}});
  // Nobody listens for this event, so it must leave no trace in either list.
  gui.host().emit_all("test:unheard", Json{{"n", 3}});
  // The mark is sent last, so its arrival shows that the earlier events have been delivered. Main
  // then holds one ping and the mark, two entries; menu also has the ping addressed to it, three.
  gui.host().emit_all("test:mark", "first");
  ASSERT_TRUE(pump_until([&] { return got("main").size() == 2 && got("menu").size() == 3; }));
  EXPECT_EQ(got("main"), Json::parse(R"([["ping",{"n":1}],["mark","first"]])"));
  EXPECT_EQ(got("menu"), Json::parse(R"([["ping",{"n":1}],["ping",{"n":2}],["mark","first"]])"));

  // Awaited, so the listener is gone before the next ping is emitted.
  gui.value("main", "await window.__TUMBLORA_BRIDGE__.unlisten('test:ping', window.pingId);");
  gui.host().emit_all("test:ping", Json{{"n", 4}});
  gui.host().emit_all("test:mark", "second");
  // Main gains only the second mark, going from two to three. Menu never unlistened and gains both
  // events, going from three to five.
  ASSERT_TRUE(pump_until([&] { return got("main").size() == 3 && got("menu").size() == 5; }));
  EXPECT_EQ(got("main"), Json::parse(R"([["ping",{"n":1}],["mark","first"],["mark","second"]])"));
}

TEST_F(PageBridgeTest, AnswersAndEventsKeepTheirOrder) {
  // The listen call is awaited so that the first snapshot already has its listener.
  gui.value("main", R"(
    window.seen = [];
    await window.__TUMBLORA_BRIDGE__.listen('engine:snapshot', (s) => window.seen.push(s.version));)");
  for (int i = 0; i < 20; ++i) publish_snapshot(*engine, Json{{"n", i}});
  ASSERT_TRUE(pump_until([&] { return gui.value("main", "return window.seen.length;") == 20; }));
  // Versions must run from 1 to 20 without a gap, so a snapshot that is dropped, merged with
  // another or overtaken shows up here.
  Json expected = Json::array();
  for (int i = 1; i <= 20; ++i) expected.push_back(i);
  EXPECT_EQ(gui.value("main", "return window.seen;"), expected);
}

TEST_F(PageBridgeTest, FetchIsBlockedByThePolicy) {
  // The listener is added before the fetch so the event can't be missed. It is awaited separately
  // because the rejected fetch doesn't say which directive refused it; without a violation the
  // script would stay pending.
  const Json result = gui.value("main", R"(
    const violation = new Promise((resolve) => document.addEventListener(
        'securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true }));
    let outcome;
    try {
      await fetch('./index.html');
      outcome = 'fetched';
    } catch (e) {
      outcome = 'refused';
    }
    return [outcome, await violation];)");
  EXPECT_EQ(result, Json::array({"refused", "connect-src"}));
}

TEST_F(PageBridgeTest, NavigationAwayAndNewWindowsAreRefused) {
  const std::string start = platform::page_uri(gui.host(), "main");
  EXPECT_EQ(start, "tumblora://localhost/index.html");
  // The last target keeps the page's scheme and changes only the host, so matching the scheme
  // alone would not be enough to refuse it.
  for (const char* target : {"file:///etc/passwd", "https://example.invalid/", "about:blank",
                             "tumblora://elsewhere/index.html"}) {
    gui.value("main", std::string("window.location.href = '") + target + "'; return true;");
  }
  EXPECT_EQ(gui.value("main", "return window.open('./index.html?menu') === null;"), true);
  // Something that must not happen gives no condition to wait for, so the loop runs for a fixed
  // time before the address is checked.
  pump_for(std::chrono::milliseconds(500));
  EXPECT_EQ(platform::page_uri(gui.host(), "main"), start);
  EXPECT_FALSE(gui.host().has_window("menu"));
  // The page is still the one loaded and still answers.
  EXPECT_EQ(gui.value("main",
                      "return await window.__TUMBLORA_BRIDGE__.invoke('test_echo', "
                      "{value: 'still here'});"),
            "still here");
}

TEST_F(PageBridgeTest, BothAddressesLoadFromTheSchemeAndPickTheirView) {
  ASSERT_TRUE(gui.open_window("menu", "index.html?menu"));
  ASSERT_TRUE(gui.wait_for_page("menu"));
  // Both windows load index.html and only the query differs, so the view name shows that the page
  // saw the query, and location.href that it was kept.
  const std::string view =
      "return [document.querySelector('[data-view]').dataset.view, "
      "typeof window.twirlo, location.href];";
  EXPECT_EQ(gui.value("main", view),
            Json::array({"toy-box", "object", "tumblora://localhost/index.html"}));
  EXPECT_EQ(gui.value("menu", view),
            Json::array({"quick-controls", "object", "tumblora://localhost/index.html?menu"}));
}

// The same with the page built from web/ and compiled into the program.
TEST(EmbeddedPageTest, BothAddressesPickTheirViewAndConnect) {
  const PageFileTable files = embedded_page_files();
  // A build without the web page has an empty table; the test is then skipped, not failed.
  if (files.empty()) GTEST_SKIP() << "the page was not built (no web/package.json)";
  testing::TempProfile profile;
  GuiHost gui(profile.profile(), files);
  // Only the application's commands are connected here, as the built page needs none of the test's
  // own.
  gui.host().set_invoke_handler([&](std::string_view name, const Json& args, Responder respond) {
    return handle_invoke(gui.app(), name, args, respond);
  });
  auto engine = create_engine(gui.app(), profile.profile());
  gui.app().manage(engine);
  gui.start();
  ASSERT_TRUE(gui.open_window("menu", "index.html?menu"));
  ASSERT_TRUE(gui.wait_for_page("menu"));
  const std::string view =
      "return [document.querySelector('[data-view]').dataset.view, "
      "typeof window.twirlo];";
  EXPECT_EQ(gui.value("main", view), Json::array({"toy-box", "object"}));
  EXPECT_EQ(gui.value("menu", view), Json::array({"quick-controls", "object"}));
  // The page follows the live snapshot: engine controls stay off until the engine is ready.
  const std::string status =
      "const mute = document.querySelector('[aria-label$=\"mute all toys\" i]');"
      "return mute ? (mute.disabled ? 'starting' : 'ready') : null;";
  const auto shows = [&](const std::string& expected) {
    return pump_until([&] { return gui.value("main", status) == expected; });
  };
  // The disabled state has to be seen first; only then does "ready" below show that the published
  // snapshot caused the change.
  EXPECT_TRUE(shows("starting")) << gui.value("main", status);
  publish_snapshot(*engine, Json{{"status", "ready"}});
  EXPECT_TRUE(shows("ready")) << gui.value("main", status);
}

}  // namespace
}  // namespace tumblora

namespace tumblora {
namespace {

// The program's own set-up with the stand-in engine: the window shows the snapshot turning ready.
// This test looks at the page, not the tray: set-up gets a tray that shows nothing.
class QuietTray : public TrayService {
 public:
  // Both arguments are ignored, so no tray handler is ever called.
  std::optional<std::string> show(const TraySpec&, TrayHandlers) override { return std::nullopt; }
};

TEST(EmbeddedPageTest, SetUpShowsTheMainWindowAndTheEngineTurnsTheSnapshotReady) {
  const PageFileTable files = embedded_page_files();
  if (files.empty()) GTEST_SKIP() << "the page was not built (no web/package.json)";
  testing::TempProfile profile;
  ::setenv("TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE, 1);
  ::setenv("TUMBLORA_TEST", "1", 1);
  GuiHost gui(profile.profile(), files);
  // Converted to the interface pointer first, so that manage sees a TrayService and not a
  // QuietTray. It is handed over before start, where set-up runs.
  gui.app().manage(std::shared_ptr<TrayService>(std::make_shared<QuietTray>()));
  gui.host().set_invoke_handler([&](std::string_view name, const Json& args, Responder respond) {
    return handle_invoke(gui.app(), name, args, respond);
  });
  // Set-up takes the place of the create_engine and gui.start() calls used in the other tests.
  gui.host().start([&] { setup_app(gui.app()); });
  // The engine is looked up by type and is null until set-up has provided it. The ASSERT also
  // protects the dereference in the failure message at the end.
  ASSERT_TRUE(pump_until([&] { return gui.app().try_state<Engine>() != nullptr; }));
  EXPECT_TRUE(gui.host().is_window_visible("main"));
  ASSERT_TRUE(gui.wait_for_page("main"));
  const std::string status =
      "const mute = document.querySelector('[aria-label$=\"mute all toys\" i]');"
      "return mute ? (mute.disabled ? 'starting' : 'ready') : null;";
  // This test publishes no snapshot itself, so "ready" has to come from the engine that set-up
  // started.
  EXPECT_TRUE(pump_until([&] { return gui.value("main", status) == "ready"; }))
      << gui.value("main", status) << " "
      << dump_compact(current_snapshot(*gui.app().try_state<Engine>()));
}

}  // namespace
}  // namespace tumblora
