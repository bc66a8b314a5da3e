// The global shortcut Ctrl+Alt+H on a real X server: pressed through the X test extension, it
// makes the stand-in engine receive a hide_all request with the negation of the reported state,
// with Caps Lock or Num Lock on as well; a combination another client holds is logged.
#include <gtest/gtest.h>

#include "tray_session.hpp"

// After the test headers: X11 defines macros (None, Bool…) that clash with them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tumblora {
namespace {

using testing::TraySession;
using testing::wait_for;

// Presses the shortcut and waits for the engine to receive one more hide_all request, then for
// the application to hold the state the engine reports back.
Json toggle_with_keys(TraySession& session, const std::string& keys) {
  const size_t before = session.engine_commands("hide_all").size();
  session.press_keys(keys);
  EXPECT_TRUE(wait_for([&] { return session.engine_commands("hide_all").size() == before + 1; }));
  const auto commands = session.engine_commands("hide_all");
  if (commands.size() <= before) return nullptr;
  const Json command = commands[before];
  const bool hidden = command["hidden"] == true;
  EXPECT_TRUE(wait_for([&] {
    const auto states = session.hidden_states();
    return !states.empty() && states.back() == hidden;
  }));
  return command;
}

TEST(ShortcutTest, CtrlAltHFlipsTheHiddenStateWithCapsLockOrNumLockOnToo) {
  TraySession session;
  session.start_watcher();
  auto app = session.start_app({"--autostart"});
  ASSERT_TRUE(session.wait_until_engine_ready()) << app->output();
  ASSERT_TRUE(wait_for([&] { return !session.hidden_states().empty(); })) << app->output();
  ASSERT_EQ(session.hidden_states().back(), false);

  EXPECT_EQ(toggle_with_keys(session, "ctrl+alt+h")["hidden"], true);

  session.press_keys("Caps_Lock");
  EXPECT_EQ(toggle_with_keys(session, "ctrl+alt+h")["hidden"], false);
  session.press_keys("Caps_Lock");

  session.press_keys("Num_Lock");
  const Json command = toggle_with_keys(session, "ctrl+alt+h");
  session.press_keys("Num_Lock");
  EXPECT_EQ(command["hidden"], true);
  EXPECT_EQ(command["kind"], "hide_all");
  EXPECT_TRUE(command["requestId"].is_string() || command["requestId"].is_number())
      << dump_compact(command);

  // Other combinations are not taken.
  session.press_keys("ctrl+h");
  session.press_keys("alt+h");
  session.press_keys("ctrl+alt+shift+j");
  EXPECT_EQ(toggle_with_keys(session, "ctrl+alt+h")["hidden"], false);
  EXPECT_EQ(session.engine_commands("hide_all").size(), 4u);
  EXPECT_EQ(session.engine_log().find("shortcut"), std::string::npos) << session.engine_log();
}

TEST(ShortcutTest, ACombinationHeldByAnotherProgramIsLoggedAndTheTrayItemStillWorks) {
  TraySession session;
  session.start_watcher();
  // Another program holds Ctrl+Alt+H.
  Display* other = XOpenDisplay(session.display().c_str());
  ASSERT_TRUE(other);
  const KeyCode h = XKeysymToKeycode(other, XK_h);
  XGrabKey(other, h, ControlMask | Mod1Mask, DefaultRootWindow(other), True, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);

  auto app = session.start_app({"--autostart"});
  const auto item = session.wait_for_item(app->pid());
  ASSERT_TRUE(item) << app->output();
  ASSERT_TRUE(session.wait_until_engine_ready()) << app->output();
  const std::string log = session.engine_log();
  EXPECT_NE(log.find("[shell] Couldn't register the Ctrl+Alt+H shortcut: the key combination is "
                     "taken by another program\n"),
            std::string::npos)
      << log;

  const auto menu = session.menu(*item);
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[1].shortcut, Json::parse(R"([["Control","Alt","h"]])"));
  session.click_menu_item(*item, menu[1].id);
  EXPECT_TRUE(wait_for([&] { return session.engine_commands("hide_all").size() == 1; }));
  XCloseDisplay(other);
}

}  // namespace
}  // namespace tumblora
