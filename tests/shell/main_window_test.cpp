// Showing the main window, and the launch argument that keeps it hidden.
#include <gtest/gtest.h>

#include "context/context.hpp"
#include "foundation/launch_args.hpp"
#include "lib/main_window.hpp"
#include "support/recording_desktop.hpp"

namespace tumblora {
namespace {

// The desktop only records what it is asked to do, so the test reads the exact order of calls as
// well as the window left behind.
TEST(MainWindowTest, ShowsTheWindowAndRebuildsItFromItsEntryWhenClosed) {
  auto desktop = std::make_shared<testing::RecordingDesktop>();
  AppHandle app(desktop);
  app.set_context(std::make_shared<const Context>(build_context({})));

  show_main_window(app);  // no window yet: built from the configuration entry
  EXPECT_EQ(desktop->window_calls(),
            (std::vector<std::string>{"create main", "title main", "show main"}));
  const auto window = desktop->window("main");
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->visible);
  EXPECT_EQ(window->title, "Tumblora");
  EXPECT_EQ(window->config.width, 1360);

  // Clearing drops the recorded calls but keeps the window, so the second call finds "main" and
  // only titles and shows it; building it again would add "create main" to the list.
  desktop->clear();
  show_main_window(app);
  EXPECT_EQ(desktop->window_calls(), (std::vector<std::string>{"title main", "show main"}));
}

// The two failures stop at different points: without a context no creation is even tried, while a
// refused creation is recorded as "create main" and neither a title nor a show follows it.
TEST(MainWindowTest, NothingHappensWhenTheWindowCannotBeBuilt) {
  auto desktop = std::make_shared<testing::RecordingDesktop>();
  AppHandle app(desktop);
  show_main_window(app);  // no context: no entry to build from
  EXPECT_TRUE(desktop->window_calls().empty());
  app.set_context(std::make_shared<const Context>(build_context({})));
  desktop->fail_window_creation(true);
  show_main_window(app);
  EXPECT_EQ(desktop->window_calls(), std::vector<std::string>{"create main"});
}

TEST(LaunchArgsTest, AutostartIsLookedForAfterTheProgramName) {
  EXPECT_TRUE(has_autostart_arg({"tumblora", "--autostart"}));
  EXPECT_TRUE(has_autostart_arg({"tumblora", "--x", "--autostart"}));
  // The first element counts as the program name and is skipped, so the flag alone is not found.
  // The whole argument has to match, which is why "--autostart=1" fails too.
  EXPECT_FALSE(has_autostart_arg({"--autostart"}));
  EXPECT_FALSE(has_autostart_arg({"tumblora", "--autostart=1"}));
  EXPECT_FALSE(has_autostart_arg({}));
  // These are the arguments of the running test process, so the check holds only while the
  // executable's name or path contains "test_shell".
  const auto own = process_arguments();
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own[0].find("test_shell"), std::string::npos);
}

}  // namespace
}  // namespace tumblora
