// Behaviour across processes: web storage that survives a restart of the program, and a start-up
// whose context fails. Each runs in a fresh copy of this test program (a child mode below), as a
// real restart would.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cstdlib>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "gui_support.hpp"
#include "lib/startup.hpp"
#include "platform/gtk_host.hpp"

extern char** environ;

namespace tumblora {
namespace {

// The value names the mode. run_child drops inherited variables that begin with this name, so a
// child sees just the entry meant for it.
constexpr const char* kChildMode = "TUMBLORA_GUI_TEST_CHILD";
// Quotes, brackets and non-ASCII letters make the round trip test escaping and encoding too. It is
// stored as one string and is not parsed as a list.
constexpr const char* kStoredValue = "[\"looks\",\"Үү Һһ Өө ₴\"]";

// Child: stores a value in the page's web storage and ends at once, as a killed program would.
int store_in_web_storage() {
  // The variable must be set, since a path cannot be made from a null pointer; run_child passes it
  // to every child.
  testing::GuiHost gui(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Tumblora",
                       testing::test_page_files());
  gui.start();
  // Dumping the value as a JSON string gives a quoted literal that the script can hold, with the
  // inner quotes escaped.
  const auto result = gui.run("main", std::string("localStorage.setItem('tumblora.looks', ") +
                                          dump_compact(Json(kStoredValue)) + "); return true;");
  std::fflush(stdout);
  // _Exit runs no destructors, so the host gets no orderly shutdown. Code 3 tells a failed script
  // from the 2 of an unknown mode.
  std::_Exit(result.ok ? 0 : 3);
}

// Child: prints what the page's web storage holds.
int read_web_storage() {
  testing::GuiHost gui(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Tumblora",
                       testing::test_page_files());
  gui.start();
  const auto result = gui.run("main", "return localStorage.getItem('tumblora.looks');");
  // The value is printed as JSON on one line, and std::endl flushes it because _Exit would drop
  // buffered output.
  std::cout << (result.ok ? dump_compact(result.value) : "failed: " + result.error) << std::endl;
  std::_Exit(result.ok ? 0 : 3);
}

// Child: a start-up whose context cannot be built; building the application would end with 7.
int start_with_failing_context() {
  StartupParts parts;
  parts.build_context = [](PageFileTable) -> Context {
    return build_context_with_version({}, "0.3");
  };
  parts.build_app =
      [](const std::shared_ptr<const Context>&) -> std::shared_ptr<platform::DesktopHost> {
    // Codes 7 and 8 show which later step was reached by mistake; neither can be confused with the
    // expected 101.
    std::_Exit(7);
  };
  parts.setup = [](const AppHandle&) { std::_Exit(8); };
  return start_application(std::move(parts));
}

// The initialiser runs during static initialisation, before main, so a child does its work and
// exits without running a test. Without the variable it returns 0 and the tests run as usual.
[[maybe_unused]] const int child_mode = [] {
  const char* mode = std::getenv(kChildMode);
  if (!mode) return 0;
  const std::string name(mode);
  int code = 2;
  if (name == "store") code = store_in_web_storage();
  if (name == "read") code = read_web_storage();
  if (name == "failing-context") code = start_with_failing_context();
  // _Exit does not flush C streams, so what the mode printed is written out first.
  std::fflush(nullptr);
  std::_Exit(code);
}();

struct ChildResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs this program again in a child mode, with the given data home.
ChildResult run_child(const std::string& mode, const std::filesystem::path& data_home,
                      const std::filesystem::path& scratch) {
  const auto out_path = scratch / (mode + ".out");
  const auto err_path = scratch / (mode + ".err");
  // Output goes to files, not pipes: the parent reads it only after the child has ended, and a
  // full pipe would block both.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // Old entries are left out rather than overridden, as a name that occurs twice could give the
    // child the inherited value.
    if (entry.rfind("XDG_DATA_HOME=", 0) == 0 || entry.rfind(kChildMode, 0) == 0) continue;
    env_text.push_back(entry);
  }
  env_text.push_back("XDG_DATA_HOME=" + data_home.string());
  env_text.push_back(std::string(kChildMode) + "=" + mode);
  std::vector<char*> env;
  // These pointers refer into env_text, so it must be complete by now; a later push_back could
  // move the strings and leave them dangling.
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string program = "/proc/self/exe";
  // No arguments are passed; the mode reaches the child through the environment alone.
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("spawn failed");
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult result;
  // A child ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = testing::read_text(out_path);
  result.err = testing::read_text(err_path);
  return result;
}

TEST(RestartTest, WebStorageSurvivesARestart) {
  testing::TempFolder data_home;
  testing::TempFolder scratch;
  // Both children get the same data home, and the second starts only after the first has been
  // waited for.
  const auto stored = run_child("store", data_home.path(), scratch.path());
  ASSERT_EQ(stored.exit_code, 0) << stored.err;
  EXPECT_TRUE(std::filesystem::exists(data_home.path() / "Tumblora" / "webview" / "data"));
  const auto read = run_child("read", data_home.path(), scratch.path());
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out, dump_compact(Json(kStoredValue)) + "\n");
}

TEST(StartupTest, AFailedContextExitsWith101BeforeAnyWindow) {
  testing::TempFolder data_home;
  testing::TempFolder scratch;
  const auto result = run_child("failing-context", data_home.path(), scratch.path());
  EXPECT_EQ(result.exit_code, 101) << result.err;
  EXPECT_NE(result.err.find("the generated application context failed during creation"),
            std::string::npos)
      << result.err;
  // One newline means that the failure is reported as a single line, with nothing else on standard
  // error.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

}  // namespace
}  // namespace tumblora
