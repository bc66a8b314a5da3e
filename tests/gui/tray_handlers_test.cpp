// What the tray shows and what its clicks do, against a recording desktop and a recording tray.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "lib/shortcut.hpp"
#include "lib/tray.hpp"
#include "lib/tray_model.hpp"
#include "platform/shortcut_accelerator.hpp"
#include "platform/status_icon_pixmap.hpp"
#include "support/recording_desktop.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

// Keeps the spec and handlers it is given, so a test can call the handlers itself as a desktop
// would. Setting error makes show fail, yet the spec and handlers are still recorded.
class RecordingTray : public TrayService {
 public:
  std::optional<std::string> show(const TraySpec& spec, TrayHandlers handlers) override {
    shown = spec;
    this->handlers = std::move(handlers);
    return error;
  }
  std::optional<TraySpec> shown;
  TrayHandlers handlers;
  std::optional<std::string> error;
};

// Records each registration attempt, including one that returns error, but keeps only the newest
// handler.
class RecordingShortcuts : public ShortcutService {
 public:
  std::optional<std::string> register_shortcut(
      const Accelerator& accelerator, std::function<void(ShortcutState)> handler) override {
    registered.push_back(accelerator);
    this->handler = std::move(handler);
    return error;
  }
  std::vector<Accelerator> registered;
  std::function<void(ShortcutState)> handler;
  std::optional<std::string> error;
};

// Member order matters: app_ is built from desktop_, so desktop_ must be declared first.
// Destruction runs the other way, so the profile folder is the last of the three to go.
class TrayHandlersTest : public ::testing::Test {
 protected:
  TrayHandlersTest() : app_(desktop_) {
    app_.set_context(std::make_shared<const Context>(build_context({})));
  }
  // The records are released in the destructor body, while the profile folder and the desktop that
  // they may use still exist.
  ~TrayHandlersTest() override { app_.release_records(); }

  testing::TempProfile profile_;
  std::shared_ptr<testing::RecordingDesktop> desktop_ =
      std::make_shared<testing::RecordingDesktop>();
  AppHandle app_;
};

// The ids are what on_menu_item receives later, and the separator carries neither id nor text.
TEST(TrayModelTest, TheMenuAndTooltip) {
  const std::vector<TrayMenuItem> expected = {
      {.id = "open", .text = "Open Toy Box"},
      {.id = "hide_all", .text = "Hide / Show All Toys", .accelerator = "Ctrl+Alt+H"},
      {.separator = true},
      {.id = "quit", .text = "Quit Tumblora"},
  };
  EXPECT_EQ(tray_menu_items(), expected);
  EXPECT_EQ(tray_tooltip(), "Tumblora \xE2\x80\x94 your desktop toys");
}

// An Icon holds red, green, blue, alpha for each pixel, and the pixmap wants alpha first. The
// first pixel 11 22 33 44 therefore becomes 44 11 22 33.
TEST(TrayModelTest, TheIconBecomesArgbInNetworkOrder) {
  const Icon icon{2, 1, {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xff}};
  EXPECT_EQ(argb32_pixmap(icon),
            (std::vector<uint8_t>{0x44, 0x11, 0x22, 0x33, 0xff, 0xaa, 0xbb, 0xcc}));
  // A 2 by 2 icon needs 16 bytes and has 4 here. A size mismatch gives an empty pixmap, as an icon
  // with no pixels does.
  EXPECT_TRUE(argb32_pixmap(Icon{2, 2, {1, 2, 3, 4}}).empty());
  EXPECT_TRUE(argb32_pixmap(Icon{0, 0, {}}).empty());
}

// Parsing ignores the case and order of modifiers and takes "control" for "ctrl". Writing uses a
// fixed order: Control, Alt, Shift, Super, then the key.
TEST(AcceleratorTest, CombinationsAreReadAndWrittenForGrabAndMenu) {
  const auto toggle = parse_accelerator(kToggleShortcut);
  ASSERT_TRUE(toggle);
  EXPECT_EQ(*toggle, (Accelerator{.ctrl = true, .alt = true, .key = "h"}));
  EXPECT_EQ(grab_keystring(*toggle), "<Control><Alt>h");
  EXPECT_EQ(menu_shortcut_keys(*toggle), (std::vector<std::string>{"Control", "Alt", "h"}));

  const auto wide = parse_accelerator("control+SHIFT+super+alt+F12");
  ASSERT_TRUE(wide);
  EXPECT_EQ(grab_keystring(*wide), "<Control><Alt><Shift><Super>F12");
  EXPECT_EQ(menu_shortcut_keys(*wide),
            (std::vector<std::string>{"Control", "Alt", "Shift", "Super", "F12"}));
  // A key with no modifier is accepted.
  EXPECT_EQ(grab_keystring(*parse_accelerator("7")), "7");

  // Refused are a missing key, an empty part between plus signs, a repeated modifier, two keys, an
  // unknown modifier, F0 and F25, a leading zero as in F05, a named key and a letter outside
  // ASCII.
  for (const char* bad : {"", "Ctrl+Alt", "Ctrl+Alt+", "+H", "Ctrl++H", "Ctrl+Ctrl+H", "Ctrl+H+J",
                          "Hyper+H", "Ctrl+F0", "Ctrl+F25", "Ctrl+F05", "Ctrl+Space", "Ctrl+é"}) {
    EXPECT_EQ(parse_accelerator(bad), std::nullopt) << bad;
  }
}

// The new value is false only when state.hidden is the boolean true. A missing state, a null, the
// string "true" and the number 1 all count as not hidden, so the request hides the toys.
TEST(HideAllTest, TheRequestNegatesOnlyAHiddenThatIsTrue) {
  const std::vector<std::pair<Json, bool>> cases = {
      {Json::parse(R"({"state":{"hidden":true}})"), false},
      {Json::parse(R"({"state":{"hidden":false}})"), true},
      {Json::parse(R"({"state":{}})"), true},
      {Json::parse(R"({"state":null})"), true},
      {Json::parse(R"({})"), true},
      {Json::parse(R"({"state":{"hidden":"true"}})"), true},
      {Json::parse(R"({"state":{"hidden":1}})"), true},
  };
  for (const auto& [snapshot, hidden] : cases) {
    // The text is compared whole, so the key order, hidden before kind, is part of what is
    // checked.
    EXPECT_EQ(dump_compact(hide_all_command(snapshot)),
              std::string("{\"hidden\":") + (hidden ? "true" : "false") + ",\"kind\":\"hide_all\"}")
        << dump_compact(snapshot);
  }
}

TEST_F(TrayHandlersTest, BuildingShowsTheMenuTooltipAndIconThroughTheTray) {
  auto tray = std::make_shared<RecordingTray>();
  app_.manage(std::shared_ptr<TrayService>(tray));
  EXPECT_EQ(build_tray(app_), std::nullopt);
  ASSERT_TRUE(tray->shown);
  EXPECT_EQ(tray->shown->title, "Tumblora");
  EXPECT_EQ(tray->shown->tooltip, tray_tooltip());
  EXPECT_EQ(tray->shown->items, tray_menu_items());
  EXPECT_EQ(tray->shown->icon.rgba, app_.context()->default_window_icon->rgba);

  // The tray's notices go to the engine log as "[shell] " lines.
  std::filesystem::create_directories(profile_.profile());
  // The engine is registered after build_tray has handed over its handlers, so this also shows
  // that the notice handler finds the engine when it is called, not when it is made.
  auto engine = create_engine(app_, profile_.profile());
  app_.manage(engine);
  tray->handlers.on_notice("No panel yet.");
  EXPECT_EQ(testing::read_text(profile_.profile() / "godot.log"), "[shell] No panel yet.\n");
}

// Two failures are covered: no tray service registered, and a service whose own error text must
// come back unchanged.
TEST_F(TrayHandlersTest, AFailedTrayIsReportedForSetUpToEndTheProgram) {
  EXPECT_EQ(build_tray(app_), "no tray is available on this desktop");
  auto tray = std::make_shared<RecordingTray>();
  tray->error = "no session bus: nothing there";
  app_.manage(std::shared_ptr<TrayService>(tray));
  EXPECT_EQ(build_tray(app_), "no session bus: nothing there");
}

// This test builds its own handle because its context must lack the icon that the fixture's
// context has.
TEST(TrayBuildTest, NoDefaultWindowIconIsFatal) {
  auto desktop = std::make_shared<testing::RecordingDesktop>();
  AppHandle app(desktop);
  Context context = build_context({});
  context.default_window_icon.reset();
  app.set_context(std::make_shared<const Context>(std::move(context)));
  app.manage(std::shared_ptr<TrayService>(std::make_shared<RecordingTray>()));
  // The exit happens in a child process made for the assertion, so this process carries on and
  // must still release its records below.
  EXPECT_EXIT((void)build_tray(app), ::testing::ExitedWithCode(1), "fatal error: app icon");
  app.release_records();
}

// Item ids are matched exactly: "Open" does nothing, while "open" shows the window.
TEST_F(TrayHandlersTest, OnlyALeftClickAndTheOpenItemShowTheMainWindow) {
  auto tray = std::make_shared<RecordingTray>();
  app_.manage(std::shared_ptr<TrayService>(tray));
  ASSERT_EQ(build_tray(app_), std::nullopt);

  for (const auto kind : {TrayIconEventKind::double_click, TrayIconEventKind::enter,
                          TrayIconEventKind::move, TrayIconEventKind::leave}) {
    tray->handlers.on_icon_event({kind, TrayButton::left});
  }
  tray->handlers.on_icon_event({TrayIconEventKind::click, TrayButton::right});
  tray->handlers.on_icon_event({TrayIconEventKind::click, TrayButton::middle});
  tray->handlers.on_menu_item("Open");
  tray->handlers.on_menu_item("unknown");
  tray->handlers.on_menu_item("");
  // The check comes before the left click, so a call caused by one of the ignored events cannot be
  // mistaken for the click's own.
  EXPECT_TRUE(desktop_->window_calls().empty());

  tray->handlers.on_icon_event({TrayIconEventKind::click, TrayButton::left});
  EXPECT_EQ(desktop_->window_calls(),
            (std::vector<std::string>{"create main", "title main", "show main"}));
  // Clearing forgets the recorded calls but not the window, so the second showing has no "create
  // main".
  desktop_->clear();
  tray->handlers.on_menu_item("open");
  EXPECT_EQ(desktop_->window_calls(), (std::vector<std::string>{"title main", "show main"}));
}

// Covers a missing service, a successful registration and a refused one, whose reason is passed on
// as it is.
TEST_F(TrayHandlersTest, TheShortcutIsCtrlAltHAndItsFailureIsReported) {
  EXPECT_EQ(register_toggle_shortcut(app_), "global shortcuts are not available on this desktop");
  auto shortcuts = std::make_shared<RecordingShortcuts>();
  app_.manage(std::shared_ptr<ShortcutService>(shortcuts));
  EXPECT_EQ(register_toggle_shortcut(app_), std::nullopt);
  ASSERT_EQ(shortcuts->registered.size(), 1u);
  EXPECT_EQ(shortcuts->registered[0], *parse_accelerator("Ctrl+Alt+H"));
  // A release is ignored: no engine is looked up (none is registered here).
  shortcuts->handler(ShortcutState::released);

  shortcuts->error = "the key combination is taken by another program";
  EXPECT_EQ(register_toggle_shortcut(app_), "the key combination is taken by another program");
}

}  // namespace
}  // namespace tumblora
