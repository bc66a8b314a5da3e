// The tray item on a private session bus, read and clicked the way a panel does, and a second start
// of the program handing over to the first. Each test runs the application as a child process
// with the stand-in engine, on an X server and a session bus of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "context/context.hpp"
#include "lib/tray_model.hpp"
#include "platform/status_icon_pixmap.hpp"
#include "tray_session.hpp"

namespace tumblora {
namespace {

using testing::ChildProcess;
using testing::MenuEntry;
using testing::TraySession;
using testing::wait_for;

// Gives a property as plain text that a test can compare with a literal. Strings and object paths
// come back bare, so Menu reads as "/MenuBar"; other types use GVariant's printed form, so a false
// boolean reads as "false". A property that could not be read becomes "(missing)", which makes the
// comparison fail with a readable message.
std::string string_property(TraySession& session, const std::string& item, const char* name) {
  GVariant* value = session.item_property(item, name);
  if (!value) return "(missing)";
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                             g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                         ? g_variant_get_string(value, nullptr)
                         : g_variant_print(value, TRUE);
  // g_variant_get_string points into the value, so the reference is dropped only after the text
  // has been copied.
  g_variant_unref(value);
  return text;
}

// Finds the id a click needs by the label a user would see; the first entry with that label wins.
// Callers assert the result before they dereference it, since a renamed entry gives nothing.
std::optional<int32_t> item_id(const std::vector<MenuEntry>& menu, const std::string& label) {
  for (const auto& entry : menu) {
    if (entry.label == label) return entry.id;
  }
  return std::nullopt;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after the start of a match, so overlapping matches count too:
  // "aa" is found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(TrayTest, TheItemRegistersWithItsTooltipIconAndMenu) {
  TraySession session;
  session.start_watcher();
  auto app = session.start_app({"--autostart"});
  const auto item = session.wait_for_item(app->pid());
  ASSERT_TRUE(item) << app->output();

  EXPECT_EQ(string_property(session, *item, "Category"), "ApplicationStatus");
  EXPECT_EQ(string_property(session, *item, "Title"), "Tumblora");
  EXPECT_EQ(string_property(session, *item, "Status"), "Active");
  EXPECT_EQ(string_property(session, *item, "Menu"), "/MenuBar");
  EXPECT_EQ(string_property(session, *item, "ItemIsMenu"), "false");

  GVariant* tooltip = session.item_property(*item, "ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* title = nullptr;
  // The tooltip is a structure of icon name, icon pixmaps, title and text, so child 2 is the
  // title. "&s" borrows the characters from the variant, which is why the comparison comes before
  // the unref.
  g_variant_get_child(tooltip, 2, "&s", &title);
  EXPECT_STREQ(title, "Tumblora \xE2\x80\x94 your desktop toys");
  g_variant_unref(tooltip);

  // The context's default window icon, as ARGB32 in network byte order.
  const auto icon = build_context({}).default_window_icon;
  ASSERT_TRUE(icon);
  GVariant* pixmaps = session.item_property(*item, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  // "@ay" hands back the byte array as a variant with its own reference, so it is released
  // separately from the pixmap list.
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  EXPECT_EQ(width, static_cast<gint32>(icon->width));
  EXPECT_EQ(height, static_cast<gint32>(icon->height));
  gsize size = 0;
  const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  // The bytes are borrowed from the variant, so they are copied into a vector and compared before
  // it is released.
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), argb32_pixmap(*icon));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  const auto menu = session.menu(*item);
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].label, "Open Toy Box");
  EXPECT_EQ(menu[0].shortcut, nullptr);
  EXPECT_EQ(menu[1].label, "Hide / Show All Toys");
  // The outer array holds key combinations and the inner one the keys of a single combination, so
  // one shortcut still arrives as a nested array.
  EXPECT_EQ(menu[1].shortcut, Json::parse(R"([["Control","Alt","h"]])"));
  EXPECT_EQ(menu[2].type, "separator");
  EXPECT_EQ(menu[2].label, "");
  EXPECT_EQ(menu[3].label, "Quit Tumblora");
  EXPECT_EQ(menu[3].shortcut, nullptr);
  for (const auto& entry : menu) EXPECT_TRUE(entry.enabled) << entry.label;

  ASSERT_TRUE(session.wait_until_engine_ready()) << app->output();
  // Counted only after set-up has finished, so a second registration made during set-up would show
  // here.
  EXPECT_EQ(session.registered_items().size(), 1u);
  EXPECT_EQ(session.engine_log().find("StatusNotifierWatcher"), std::string::npos);
}

TEST(TrayTest, ALeftClickOnTheIconShowsTheMainWindowAndOtherClicksDoNot) {
  TraySession session;
  session.start_watcher();
  auto app = session.start_app({"--autostart"});
  const auto item = session.wait_for_item(app->pid());
  ASSERT_TRUE(item) << app->output();
  ASSERT_TRUE(session.wait_until_engine_ready()) << app->output();
  // Sets the baseline: with --autostart the window starts hidden, so its later appearance can only
  // come from the click.
  EXPECT_FALSE(session.main_window_visible(app->pid()));

  // These two methods share the "(ii)" pair of screen coordinates. Scroll takes a distance and an
  // orientation instead, so it is called on its own below.
  for (const char* method : {"SecondaryActivate", "ContextMenu"}) {
    GVariant* reply = session.call(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                   method, g_variant_new("(ii)", 10, 10), nullptr);
    if (reply) g_variant_unref(reply);
  }
  GVariant* scrolled = session.call(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                    "Scroll", g_variant_new("(is)", 1, "vertical"), nullptr);
  if (scrolled) g_variant_unref(scrolled);
  EXPECT_FALSE(session.main_window_visible(app->pid()));

  GVariant* reply = session.call(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                 "Activate", g_variant_new("(ii)", 10, 10), nullptr);
  if (reply) g_variant_unref(reply);
  // The window may appear some time after the method call has been answered, so this polls instead
  // of checking once.
  EXPECT_TRUE(wait_for([&] { return session.main_window_visible(app->pid()); })) << app->output();
}

TEST(TrayTest, OpenShowsTheMainWindowAndHideShowFlipsTheToys) {
  TraySession session;
  session.start_watcher();
  auto app = session.start_app({"--autostart"});
  const auto item = session.wait_for_item(app->pid());
  ASSERT_TRUE(item) << app->output();
  ASSERT_TRUE(session.wait_until_engine_ready()) << app->output();
  const auto menu = session.menu(*item);
  const auto open = item_id(menu, "Open Toy Box");
  const auto hide_all = item_id(menu, "Hide / Show All Toys");
  ASSERT_TRUE(open && hide_all);

  EXPECT_FALSE(session.main_window_visible(app->pid()));
  session.click_menu_item(*item, *open);
  EXPECT_TRUE(wait_for([&] { return session.main_window_visible(app->pid()); })) << app->output();

  // The hide entry flips the state the application currently holds, so the first click waits until
  // a snapshot has arrived.
  ASSERT_TRUE(wait_for([&] { return !session.hidden_states().empty(); }));
  session.click_menu_item(*item, *hide_all);
  ASSERT_TRUE(wait_for([&] { return session.engine_commands("hide_all").size() == 1; }));
  EXPECT_EQ(session.engine_commands("hide_all")[0]["hidden"], true);
  // Once the engine has reported the change, the next click asks to show them again.
  ASSERT_TRUE(wait_for([&] {
    // The last element is the state held now. The list is tested for being empty first, because
    // back() on an empty vector is undefined.
    const auto states = session.hidden_states();
    return !states.empty() && states.back();
  }));
  session.click_menu_item(*item, *hide_all);
  ASSERT_TRUE(wait_for([&] { return session.engine_commands("hide_all").size() == 2; }));
  EXPECT_EQ(session.engine_commands("hide_all")[1]["hidden"], false);
  for (const auto& command : session.engine_commands("hide_all")) {
    // The three members are "kind", by which the commands were selected, "hidden" and "requestId";
    // a further member in the command would fail here.
    EXPECT_EQ(command.size(), 3u) << dump_compact(command);
    EXPECT_TRUE(command.contains("requestId")) << dump_compact(command);
  }
}

TEST(TrayTest, QuitStopsTheEngineAndExitsWithZero) {
  TraySession session;
  session.start_watcher();
  const auto record = session.scratch() / "engine-starts.jsonl";
  auto app = session.start_app({"--autostart"}, {{"TUMBLORA_STANDIN_RECORD", record.string()}});
  const auto item = session.wait_for_item(app->pid());
  ASSERT_TRUE(item) << app->output();
  ASSERT_TRUE(session.wait_until_engine_ready()) << app->output();
  const auto started = parse_json_limited(testing::read_text(record));
  ASSERT_TRUE(started && (*started)["pid"].is_number_integer()) << testing::read_text(record);
  const pid_t engine_pid = (*started)["pid"].get<pid_t>();

  const auto quit = item_id(session.menu(*item), "Quit Tumblora");
  ASSERT_TRUE(quit);
  session.click_menu_item(*item, *quit);
  // wait_exit gives nothing when the time runs out, and an empty optional never equals 0, so a
  // program that hangs fails here as well.
  EXPECT_EQ(app->wait_exit(), 0) << app->output();
  EXPECT_EQ(session.engine_commands("quit").size(), 1u);
  // Signal 0 delivers nothing and only asks whether the process id exists. An ended process keeps
  // its id until it is reaped, so the check is repeated for a while.
  EXPECT_TRUE(wait_for([&] { return ::kill(engine_pid, 0) != 0; })) << "the engine is left";
}

TEST(TrayTest, WithoutAWatcherTheItemWaitsAndRegistersWhenOneAppears) {
  TraySession session;
  // Started before any watcher exists; the order of this call and start_watcher is what the test
  // is about.
  auto app = session.start_app({"--autostart"});
  ASSERT_TRUE(session.wait_until_engine_ready()) << app->output();
  EXPECT_EQ(count_of(session.engine_log(), "[shell] No StatusNotifierWatcher"), 1u)
      << session.engine_log();

  session.start_watcher();  // a panel starts
  const auto item = session.wait_for_item(app->pid());
  ASSERT_TRUE(item) << app->output();
  EXPECT_EQ(session.menu(*item).size(), 4u);
  EXPECT_TRUE(app->running());
  // Counts every "[shell] " line, not just the watcher message, so it also shows that the late
  // registration logged nothing more.
  EXPECT_EQ(count_of(session.engine_log(), "[shell] "), 1u) << session.engine_log();
}

TEST(TrayTest, WithoutASessionBusTheProgramEndsInSetUp) {
  TraySession session;
  // A well-formed bus address whose socket does not exist, so connecting fails while the rest of
  // the session stays usable.
  const auto nowhere = "unix:path=" + (session.scratch() / "no-bus").string();
  auto app = session.start_app({}, {{"DBUS_SESSION_BUS_ADDRESS", nowhere}});
  EXPECT_EQ(app->wait_exit(), 1);
  EXPECT_NE(app->output().find("Tumblora: fatal error: Failed to setup app: no session bus: "),
            std::string::npos)
      << app->output();
  // No engine was asked for its state, which shows that the program ended before it got that far.
  EXPECT_TRUE(session.engine_commands("state").empty());
}

TEST(SecondStartTest, ASecondStartExitsWithZeroAndRaisesTheFirstsMainWindow) {
  TraySession session;
  session.start_watcher();
  auto first = session.start_app({"--autostart"});
  ASSERT_TRUE(session.wait_for_item(first->pid())) << first->output();
  ASSERT_TRUE(session.wait_until_engine_ready()) << first->output();
  EXPECT_FALSE(session.main_window_visible(first->pid()));  // started at login: hidden

  // The second start also carries --autostart, so the test shows that handing over raises the
  // window even then.
  auto second = session.start_app({"--autostart", "whatever"});
  EXPECT_EQ(second->wait_exit(), 0) << second->output();
  EXPECT_TRUE(wait_for([&] { return session.main_window_visible(first->pid()); }))
      << first->output();
  // The second start made no tray item and started no engine of its own.
  EXPECT_EQ(session.registered_items().size(), 1u);
  EXPECT_EQ(session.engine_commands("state").size(), 1u);
  EXPECT_TRUE(first->running());
}

TEST(SecondStartTest, OnlyTheWholeAutostartArgumentKeepsTheMainWindowHidden) {
  TraySession session;
  session.start_watcher();
  // One argument merely begins with the real one and the other differs in case. Neither may count
  // as --autostart, so the window must appear.
  auto app = session.start_app({"--autostart=1", "--Autostart"});
  ASSERT_TRUE(session.wait_until_engine_ready()) << app->output();
  EXPECT_TRUE(wait_for([&] { return session.main_window_visible(app->pid()); })) << app->output();
}

}  // namespace
}  // namespace tumblora
