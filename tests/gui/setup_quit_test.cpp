// The program's run from set-up to exit in a real GTK event loop with the stand-in engine, each in
// a child process as a real start would be: quitting stops the engine and exits with code 0 with
// no engine process left; closing the last window keeps the program running until the engine is
// being stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/engine.hpp"
#include "gui_support.hpp"
#include "lib/quit.hpp"
#include "lib/setup_app.hpp"
#include "lib/startup.hpp"
#include "platform/gtk_host.hpp"
#include "support/json.hpp"
#include "support/timings.hpp"

extern char** environ;

namespace tumblora {
namespace {

constexpr const char* kChildMode = "TUMBLORA_SETUP_QUIT_CHILD";

// Calls `step` on the main loop every 20 ms until it answers false.
void every_tick(std::function<bool()> step) {
  auto* owned = new std::function<bool()>(std::move(step));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

GtkWindow* main_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item; item = item->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (title && std::string(title) == "Tumblora") found = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  return found;
}

bool engine_ready(const AppHandle& app) {
  const auto engine = app.try_state<Engine>();
  return engine && current_snapshot(*engine)["status"] == "ready";
}

// Child: the program's start-up with the test page and set-up without tray or shortcut; `drive`
// steers it from the main loop once set-up has run. Gives the loop's exit code.
int run_program(std::function<bool(const AppHandle&)> drive) {
  timings().update_first_check = std::chrono::hours(1);
  StartupParts parts;
  parts.page_files = testing::test_page_files();
  parts.build_context = [](PageFileTable files) { return build_context(std::move(files)); };
  parts.build_app = [](const std::shared_ptr<const Context>& context) {
    platform::HostSettings settings;
    settings.context = context;
    settings.website_data_folder = [] {
      return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Tumblora" / "webview";
    };
    settings.open_links_with_system = false;
    return platform::make_gtk_host(std::move(settings));
  };
  parts.setup = [drive = std::move(drive)](const AppHandle& app) {
    SetupHooks hooks;
    hooks.arguments = {"tumblora"};
    if (auto error = run_setup(app, hooks)) {
      std::cerr << "set-up failed: " << *error << std::endl;
      std::_Exit(5);
    }
    every_tick([weak = app.weak(), drive] {
      const auto app = weak.lock();
      return app && drive(*app);
    });
  };
  return start_application(std::move(parts));
}

// Quits once the engine is ready.
int quit_when_ready() {
  return run_program([](const AppHandle& app) {
    if (!engine_ready(app)) return true;
    request_quit(app);
    return false;
  });
}

// Closes the main window once the engine is ready; still running a while later, it says so and
// quits.
int close_last_window() {
  int ticks_after_close = -1;
  return run_program([ticks_after_close](const AppHandle& app) mutable {
    if (ticks_after_close < 0) {
      if (!engine_ready(app) || !main_window()) return true;
      gtk_window_close(main_window());
      ticks_after_close = 0;
      return true;
    }
    if (++ticks_after_close < 15) return true;
    if (!main_window()) std::cout << "still running without a window" << std::endl;
    request_quit(app);
    return false;
  });
}

// With the engine being stopped, closing the last window ends the program.
int close_last_window_while_stopping() {
  return run_program([](const AppHandle& app) {
    if (!engine_ready(app) || !main_window()) return true;
    app.try_state<Engine>()->stopping = true;
    gtk_window_close(main_window());
    return false;
  });
}

[[maybe_unused]] const int child_mode = [] {
  const char* mode = std::getenv(kChildMode);
  if (!mode) return 0;
  const std::string name(mode);
  int code = 2;
  if (name == "quit") code = quit_when_ready();
  if (name == "close-last") code = close_last_window();
  if (name == "close-while-stopping") code = close_last_window_while_stopping();
  std::fflush(nullptr);
  std::_Exit(code);
}();

struct ChildResult {
  int exit_code = -1;
  std::string out;
  std::string err;
  std::vector<int64_t> engine_pids;
};

ChildResult run_child(const std::string& mode) {
  testing::TempFolder data_home;
  testing::TempFolder scratch;
  const auto out_path = scratch.path() / "out";
  const auto err_path = scratch.path() / "err";
  const auto starts_path = scratch.path() / "starts.jsonl";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("XDG_DATA_HOME=", 0) == 0 || entry.rfind("TUMBLORA_", 0) == 0) continue;
    env_text.push_back(entry);
  }
  env_text.push_back("XDG_DATA_HOME=" + data_home.path().string());
  env_text.push_back(std::string(kChildMode) + "=" + mode);
  env_text.push_back(std::string("TUMBLORA_GODOT=") + TUMBLORA_TEST_ENGINE);
  env_text.push_back("TUMBLORA_STANDIN_RECORD=" + starts_path.string());
  env_text.push_back("TUMBLORA_STANDIN_TOYS=spinner");
  std::vector<char*> env;
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string program = "/proc/self/exe";
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("spawn failed");
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = testing::read_text(out_path);
  result.err = testing::read_text(err_path);
  std::istringstream lines(testing::read_text(starts_path));
  for (std::string line; std::getline(lines, line);) {
    result.engine_pids.push_back(Json::parse(line)["pid"].get<int64_t>());
  }
  return result;
}

// Whether the process is gone; a stand-in left behind is ended so it outlives no test.
bool ended(int64_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return true;
    usleep(10'000);
  }
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  return false;
}

TEST(SetupQuitTest, QuitStopsTheEngineAndExitsWithZero) {
  const auto result = run_child("quit");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ASSERT_EQ(result.engine_pids.size(), 1u) << result.err;
  EXPECT_TRUE(ended(result.engine_pids[0])) << "an engine process was left running";
}

TEST(SetupQuitTest, ClosingTheLastWindowKeepsTheProgramRunning) {
  const auto result = run_child("close-last");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "still running without a window\n") << result.err;
  ASSERT_EQ(result.engine_pids.size(), 1u) << result.err;
  EXPECT_TRUE(ended(result.engine_pids[0]));
}

TEST(SetupQuitTest, ClosingTheLastWindowWhileStoppingEndsTheProgram) {
  const auto result = run_child("close-while-stopping");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  for (const auto pid : result.engine_pids) ended(pid);
}

}  // namespace
}  // namespace tumblora
