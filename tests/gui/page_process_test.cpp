// A window whose page process ends is loaded again, but not forever: past three reloads within a
// minute the window shows its own text instead.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "gui_support.hpp"
#include "platform/gtk_host.hpp"

namespace tumblora {
namespace {

using testing::GuiHost;
using testing::pump_until;

// The web processes among this process's descendants.
std::vector<pid_t> web_processes() {
  std::map<pid_t, pid_t> parent_of;
  std::map<pid_t, std::string> name_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent_of[pid] = ppid;
    std::ifstream comm(entry.path() / "comm");
    std::getline(comm, name_of[pid]);
  }
  std::vector<pid_t> found;
  for (const auto& [pid, ppid] : parent_of) {
    for (pid_t up = ppid; up > 1; up = parent_of.count(up) ? parent_of[up] : 0) {
      if (up == ::getpid()) {
        if (name_of[pid].starts_with("WebKitWebProces")) found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

TEST(PageProcessTest, ACrashedPageIsReloadedThreeTimesAMinuteThenTheWindowShowsItsText) {
  testing::TempProfile profile;
  GuiHost gui(profile.profile(), testing::test_page_files());
  gui.start();

  const auto crash = [&] {
    const auto processes = web_processes();
    ASSERT_FALSE(processes.empty());
    for (const pid_t pid : processes) ::kill(pid, SIGKILL);
  };
  for (int reload = 1; reload <= 3; ++reload) {
    ASSERT_EQ(gui.value("main", "window.before = true; return true;"), true);
    crash();
    // A new page: the mark made before the crash is gone and the bridge is back.
    ASSERT_TRUE(pump_until([&] {
      const auto result = gui.run("main",
                                  "return window.before === undefined && "
                                  "!!window.__TUMBLORA_BRIDGE__;");
      return result.ok && result.value == true;
    })) << "reload "
        << reload;
    EXPECT_EQ(platform::page_failure_text(gui.host(), "main"), "");
  }

  crash();
  ASSERT_TRUE(pump_until([&] { return !platform::page_failure_text(gui.host(), "main").empty(); }));
  EXPECT_EQ(platform::page_failure_text(gui.host(), "main"),
            "This window stopped working. Quit Tumblora and start it again to use it.");
  // No page again: the window stays on its text.
  testing::pump_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(gui.host().has_window("main"));
}

}  // namespace
}  // namespace tumblora
