// The quick-controls window in a real GTK + WebKitGTK host on X11: its window settings, its
// placement in device pixels (also at a scale of 2), closing on focus loss after the grace and on
// a close request, and the whole cycle with the stand-in engine: the engine's context menu reaches
// the window's page, the page's menu_size shows the window beside the toy, a pressed toy closes it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdlib>
#include <future>

#include "engine/engine.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "gui_support.hpp"
#include "lib/event_router.hpp"
#include "lib/menu_commands.hpp"
#include "lib/page_commands.hpp"
#include "lib/quick_menu.hpp"
#include "menu_window_x11.hpp"
#include "support/timings.hpp"

extern char** environ;

namespace tumblora {
namespace {

using namespace std::chrono_literals;
using testing::GuiHost;
using testing::net_wm_state;
using testing::pump_for;
using testing::pump_until;
using testing::x_geometry;

constexpr const char* kScaledChild = "TUMBLORA_MENU_SCALED_CHILD";

GtkWindow* toplevel_titled(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const char* text = gtk_window_get_title(window);
    if (text && title == text) found = window;
  }
  g_list_free(windows);
  return found;
}

GtkWindow* menu_window() {
  return toplevel_titled("Tumblora quick controls");
}

bool has_focus(GtkWindow* window) {
  return window && gtk_window_has_toplevel_focus(window);
}

class MenuWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui.host().set_invoke_handler(
        [this](std::string_view name, const Json& args, Responder respond) {
          return handle_invoke(gui.app(), name, args, std::move(respond));
        });
    engine = create_engine(gui.app(), profile.profile());
    gui.app().manage(engine);
    shell = std::make_shared<Shell>(std::chrono::steady_clock::now());
    gui.app().manage(shell);
    gui.app().manage(
        std::shared_ptr<EngineEventRouter>(std::make_shared<ShellEventRouter>(nullptr)));
    gui.start();
  }

  void TearDown() override {
    engine->stopping = true;
    kill_engine(*engine);
    // What the engine said before it ended is handled on this loop and needs the records: they go
    // once the engine's tasks have ended (nothing but the fixture and the registry holds it). So
    // does a focus change of the quick controls, which another program's window can cause at any
    // time: the handler goes first. The engine holds the application, and with it the GTK host,
    // which must be let go here on the main thread.
    EXPECT_TRUE(pump_until([&] {
      std::lock_guard guard(engine->lock);
      return !engine->running && engine.use_count() == 2;
    }));
    gui.host().set_window_event_handler(kMenuWindow, nullptr);
    gui.app().release_records();
    EXPECT_EQ(engine.use_count(), 1);
    timings() = saved_timings;
  }

  // The quick-controls window made, its page loaded and listening to both menu events.
  void open_menu_page() {
    ASSERT_TRUE(ensure_menu_window(gui.app()));
    ASSERT_TRUE(pump_until([&] { return menu_window() != nullptr; }));
    ASSERT_TRUE(gui.wait_for_page("menu"));
    gui.value("menu", R"(
      window.got = [];
      const bridge = window.__TUMBLORA_BRIDGE__;
      await bridge.listen('menu:open', (p) => window.got.push(['open', p]));
      await bridge.listen('menu:closed', (p) => window.got.push(['closed', p]));
      return true;)");
  }
  Json menu_got() { return gui.value("menu", "return window.got;"); }

  void arm(const std::string& toy_id, MenuAnchor anchor) {
    std::lock_guard guard(shell->quick_menu_lock);
    shell->quick_menu.toy_id = toy_id;
    shell->quick_menu.anchor = anchor;
  }
  QuickMenuState quick_menu() {
    std::lock_guard guard(shell->quick_menu_lock);
    return shell->quick_menu;
  }

  // Runs a request on the runtime while the main loop goes on (the router needs it).
  Json request(Json command) {
    auto reply = asio::co_spawn(Runtime::shared().io(), request_engine(engine, std::move(command)),
                                asio::use_future);
    EXPECT_TRUE(pump_until(
        [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return reply.get();
  }

  Timings saved_timings = timings();
  testing::TempProfile profile;
  GuiHost gui{profile.profile(), testing::test_page_files()};
  EnginePtr engine;
  ShellPtr shell;
};

TEST_F(MenuWindowTest, TheWindowIsFramelessAboveOthersOffTheTaskbarAndNotFocusedWhenMade) {
  ASSERT_TRUE(testing::is_x11_display());
  open_menu_page();
  GtkWindow* window = menu_window();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(window));
  EXPECT_FALSE(gtk_window_get_focus_on_map(window));
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_EQ(gui.value("menu", "return document.body.dataset.view;"), "quick-controls");

  arm("4", {1000, 500, 900, 400, 200, 200});
  menu_size(gui.app(), *shell, 240, 300);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  const auto state = net_wm_state(window);
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
}

TEST_F(MenuWindowTest, MenuSizePlacesTheWindowBesideTheToyInDevicePixels) {
  const auto monitors = gui.host().monitors();
  ASSERT_TRUE(monitors && !monitors->empty());
  const auto& first = monitors->front();
  EXPECT_EQ(first.scale, 1.0);
  open_menu_page();
  GtkWindow* window = menu_window();

  // The toy's window sits 300 pixels left of the work area's right edge: the quick controls go to
  // its right when 240 fits, else to its left.
  const int32_t right = first.work_area.x + first.work_area.width;
  arm("4", {right - 250, 200, right - 300, 150, 100, 100});
  menu_size(gui.app(), *shell, 240, 300);
  ASSERT_TRUE(pump_until([&] {
    const auto g = x_geometry(window);
    return gtk_widget_get_visible(GTK_WIDGET(window)) && g && g->width == 240 && g->height == 300;
  }));
  EXPECT_TRUE(pump_until([&] {
    const auto g = x_geometry(window);
    return g && g->x == right - 300 - 240 - 8 && g->y == 176;
  })) << x_geometry(window)->x
      << "," << x_geometry(window)->y;
  EXPECT_TRUE(quick_menu().shown_at);
}

TEST_F(MenuWindowTest, FocusLossAfterTheGraceClosesTheQuickControls) {
  timings().menu_focus_grace = 1h;
  open_menu_page();
  GtkWindow* window = menu_window();
  arm("4", {1000, 500, 900, 400, 200, 200});
  menu_size(gui.app(), *shell, 240, 300);
  ASSERT_TRUE(pump_until([&] { return has_focus(window); }));

  // Within the grace: the focus goes to the main window and the quick controls stay.
  gui.host().show_window("main");
  ASSERT_TRUE(pump_until([&] { return !has_focus(window); }));
  pump_for(100ms);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_EQ(quick_menu().toy_id, "4");

  // After the grace: the next focus loss closes them and tells the page.
  timings().menu_focus_grace = 50ms;
  gui.host().show_window("menu");
  ASSERT_TRUE(pump_until([&] { return has_focus(window); }));
  pump_for(100ms);
  gui.host().show_window("main");
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  EXPECT_FALSE(quick_menu().toy_id);
  EXPECT_TRUE(pump_until([&] { return menu_got() == Json::parse(R"([["closed",null]])"); }))
      << menu_got();
}

TEST_F(MenuWindowTest, ACloseRequestHidesTheWindowAndKeepsIt) {
  open_menu_page();
  GtkWindow* window = menu_window();
  arm("4", {1000, 500, 900, 400, 200, 200});
  menu_size(gui.app(), *shell, 240, 300);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_visible(GTK_WIDGET(window)); }));
  gtk_window_close(window);
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  EXPECT_EQ(menu_window(), window);
  EXPECT_TRUE(gui.host().has_window("menu"));
  EXPECT_TRUE(pump_until([&] { return menu_got() == Json::parse(R"([["closed",null]])"); }))
      << menu_got();
}

TEST_F(MenuWindowTest, TheEnginesContextMenuReachesThePageWhichSizesAndShowsTheWindow) {
  ::setenv("TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE, 1);
  ::setenv("TUMBLORA_STANDIN_TOYS", "spinner", 1);
  ::unsetenv("TUMBLORA_TEST");
  engine_resource_folder() = profile.data_home() / "resources";
  auto launched = asio::co_spawn(Runtime::shared().io(), start_engine(engine), asio::use_future);
  ASSERT_TRUE(pump_until([&] {
    const Json snapshot = current_snapshot(*engine);
    return snapshot["status"] == "ready" && snapshot["state"]["toys"].size() == 1;
  }));
  launched.get();
  open_menu_page();
  GtkWindow* window = menu_window();
  const std::string toy_id = current_snapshot(*engine)["state"]["toys"][0]["id"];

  const Json context_menu{
      {"event", "toy_context_menu"}, {"screenX", 600},     {"screenY", 400}, {"toyId", toy_id},
      {"windowHeight", 150},         {"windowWidth", 150}, {"windowX", 500}, {"windowY", 330}};
  request(Json{{"kind", "standin_emit"}, {"messages", Json::array({context_menu})}});
  ASSERT_TRUE(pump_until([&] { return menu_got().size() == 1; }));
  EXPECT_EQ(menu_got(), Json::parse(R"([["open",{"toyId":")" + toy_id + R"("}]])"));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));

  // The page measures its controls and asks for its size.
  EXPECT_TRUE(gui.value("menu",
                        "return await window.__TUMBLORA_BRIDGE__.invoke('menu_size', "
                        "{width: 240, height: 320});")
                  .is_null());
  ASSERT_TRUE(pump_until([&] {
    const auto g = x_geometry(window);
    return gtk_widget_get_visible(GTK_WIDGET(window)) && g && g->x == 658 && g->y == 376 &&
           g->width == 240 && g->height == 320;
  }));
  EXPECT_EQ(
      gui.value("menu", "return await window.__TUMBLORA_BRIDGE__.invoke('menu_current', {});"),
      toy_id);

  request(
      Json{{"kind", "standin_emit"}, {"messages", Json::array({Json{{"event", "toy_pressed"}}})}});
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
  EXPECT_TRUE(pump_until([&] { return menu_got().size() == 2; }));
  EXPECT_EQ(menu_got()[1], Json::parse(R"(["closed",null])"));
  engine_resource_folder().reset();
}

// At a scale of 2 the monitors, the size and the position are all in device pixels: GTK's logical
// pixels are converted in one place. GTK reads its scale once per process, so this runs in a
// child of its own.
TEST(MenuWindowScaledTest, DevicePixelsAtScaleTwo) {
  if (!std::getenv(kScaledChild)) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.push_back("GDK_SCALE=2");
    env_text.push_back(std::string(kScaledChild) + "=1");
    std::vector<char*> env;
    for (auto& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=MenuWindowScaledTest.DevicePixelsAtScaleTwo";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return;
  }
  testing::TempProfile profile;
  GuiHost gui(profile.profile(), testing::test_page_files());
  auto shell = std::make_shared<Shell>(std::chrono::steady_clock::now());
  gui.app().manage(shell);
  gui.start();
  const auto monitors = gui.host().monitors();
  ASSERT_TRUE(monitors && !monitors->empty());
  const auto& first = monitors->front();
  ASSERT_EQ(first.scale, 2.0);
  EXPECT_EQ(first.bounds.width, 1920);  // the X screen's own pixels
  {
    std::lock_guard guard(shell->quick_menu_lock);
    shell->quick_menu.toy_id = "4";
    shell->quick_menu.anchor = {1000, 500, 900, 400, 200, 200};
  }
  menu_size(gui.app(), *shell, 240, 150);
  GtkWindow* window = nullptr;
  ASSERT_TRUE(pump_until([&] {
    window = menu_window();
    if (!window || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    const auto g = x_geometry(window);
    return g && g->width == 480 && g->height == 300 && g->x == 1108 && g->y == 476;
  })) << (window && x_geometry(window) ? std::to_string(x_geometry(window)->x) + "," +
                                             std::to_string(x_geometry(window)->y) + " " +
                                             std::to_string(x_geometry(window)->width) + "x" +
                                             std::to_string(x_geometry(window)->height)
                                       : "no window");
  gui.app().release_records();
}

}  // namespace
}  // namespace tumblora
