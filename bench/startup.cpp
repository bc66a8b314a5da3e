// Start-up times of the program against a bare WebKitGTK window, both started the same way in the
// same run under the same display (run it under Xvfb: `xvfb-run -a build/bench/startup`):
//   - program start to engine ready: from the spawn of the program (the stand-in engine, an empty
//     profile) to the first line the program sends the engine, which it sends once it has taken
//     the engine's hello;
//   - program start to the live snapshot painted: from the same spawn to the first frame the main
//     window paints once its page shows the engine ready (the header's mute button enabled, which
//     it is only under a snapshot whose engine is ready). A test build (TUMBLORA_AUTOMATION=ON)
//     writes "live-snapshot-paint" on standard output then, when TUMBLORA_BENCH_FIRST_PAINT holds
//     the selector to wait for; other builds never do;
//   - the bare window's start to its first paint: memory_baseline_view showing a trivial page
//     (a line of text, no script), from its spawn to the first frame painted after it has loaded.
// Prints the medians and spreads of 10 starts each. The targets: engine ready under 300 ms; the
// live snapshot painted within 1.2 times the bare window's first paint.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kStarts = 10;
constexpr auto kLimit = std::chrono::seconds(20);
// What the page shows once it holds a snapshot of the ready engine.
constexpr const char* kLiveSnapshotShown = ".master-volume button:enabled";
constexpr std::string_view kPaintMarker = "live-snapshot-paint\n";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "startup: %s\n", message.c_str());
  std::exit(1);
}

// The environment of this process with the given entries replacing or adding theirs.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (name.starts_with("TUMBLORA_") || name.starts_with("XDG_")) continue;
    entries.push_back(text);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdout_fd = -1) {
  std::vector<char*> argv, envp;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) fail("could not start " + args[0] + ": " + std::strerror(error));
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

uintmax_t size_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct ProgramStart {
  double engine_ready = -1;
  double snapshot_painted = -1;
};

// One start of the program with a fresh profile: milliseconds to the engine's first command and
// to the main window's first paint of the live snapshot.
ProgramStart program_start(const fs::path& program, const fs::path& engine, const fs::path& work) {
  fs::remove_all(work);
  for (const char* folder : {"data", "config", "cache", "runtime"}) {
    fs::create_directories(work / folder);
  }
  fs::permissions(work / "runtime", fs::perms::owner_all);
  const fs::path commands = work / "commands";
  const auto env = environment_with({
      "HOME=" + work.string(),
      "XDG_DATA_HOME=" + (work / "data").string(),
      "XDG_CONFIG_HOME=" + (work / "config").string(),
      "XDG_CACHE_HOME=" + (work / "cache").string(),
      "XDG_RUNTIME_DIR=" + (work / "runtime").string(),
      "TUMBLORA_GODOT=" + engine.string(),
      "TUMBLORA_STANDIN_COMMANDS=" + commands.string(),
      std::string("TUMBLORA_BENCH_FIRST_PAINT=") + kLiveSnapshotShown,
  });
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) fail("no pipe");
  const auto start = Clock::now();
  const pid_t pid = spawn({program.string()}, env, pipe_fds[1]);
  close(pipe_fds[1]);
  ProgramStart times;
  std::string output;
  bool output_open = true;
  while (Clock::now() - start < kLimit) {
    if (times.engine_ready < 0 && size_of(commands) > 0) times.engine_ready = ms_since(start);
    if (times.engine_ready >= 0 && times.snapshot_painted >= 0) break;
    pollfd readable{pipe_fds[0], POLLIN, 0};
    if (output_open && poll(&readable, 1, 0) > 0) {
      char buffer[4096];
      const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
      if (got <= 0) output_open = false;
      if (got > 0) output.append(buffer, static_cast<size_t>(got));
      if (times.snapshot_painted < 0 && output.find(kPaintMarker) != std::string::npos) {
        times.snapshot_painted = ms_since(start);
      }
      continue;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) fail("the program ended during start-up");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  close(pipe_fds[0]);
  stop(pid);
  if (times.engine_ready < 0) fail("the engine never became ready");
  if (times.snapshot_painted < 0) {
    fail(
        "the program never reported painting the live snapshot: is it a test build "
        "(-DTUMBLORA_AUTOMATION=ON)?");
  }
  return times;
}

// A page of one line of text and nothing else, for the bare view.
fs::path write_trivial_page(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "index.html")
      << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tumblora</title></head>"
         "<body><p>Tumblora</p></body></html>\n";
  return folder;
}

// One start of the bare view showing the page folder: milliseconds to its first paint after the
// page loaded.
double bare_view_start(const fs::path& view, const fs::path& page, const fs::path& work) {
  fs::remove_all(work);
  fs::create_directories(work);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) fail("no pipe");
  const auto env = environment_with({"HOME=" + work.string(), "TUMBLORA_BENCH_FIRST_PAINT=1"});
  const auto start = Clock::now();
  const pid_t pid = spawn({view.string(), page.string()}, env, pipe_fds[1]);
  close(pipe_fds[1]);
  std::string output;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<size_t>(got));
    if (output.find('\n') != std::string::npos) break;
  }
  const double elapsed = ms_since(start);
  close(pipe_fds[0]);
  stop(pid);
  if (output.rfind("first-paint", 0) != 0) fail("the bare view reported no paint");
  return elapsed;
}

struct Spread {
  double median, low, high;
};

Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) fail("needs a display: run it under xvfb-run");
  const fs::path bench_dir = fs::canonical("/proc/self/exe").parent_path();
  const fs::path build = argc > 1 ? fs::path(argv[1]) : bench_dir.parent_path();
  const fs::path program = build / "tumblora";
  const fs::path view = build / "bench" / "memory_baseline_view";
  const fs::path engine = TUMBLORA_BENCH_ENGINE;
  for (const auto& needed : {program, view, engine}) {
    if (!fs::exists(needed)) fail(needed.string() + " is missing: build it first");
  }
  char pattern[] = "/tmp/tumblora-startup-XXXXXX";
  if (!mkdtemp(pattern)) fail("no temporary folder");
  const fs::path work(pattern);
  const fs::path page = write_trivial_page(work / "trivial-page");

  // Alternating starts, so a change in the machine's load reaches both series alike.
  std::vector<double> ready, shown, painted;
  program_start(program, engine, work / "warm");  // warms the page cache and the font cache
  bare_view_start(view, page, work / "warm-view");
  for (int i = 0; i < kStarts; ++i) {
    const ProgramStart times = program_start(program, engine, work / "program");
    ready.push_back(times.engine_ready);
    shown.push_back(times.snapshot_painted);
    painted.push_back(bare_view_start(view, page, work / "view"));
  }
  fs::remove_all(work);

  const Spread r = spread_of(ready), s = spread_of(shown), p = spread_of(painted);
  std::printf("start-up, %d starts each, alternating (medians, range)\n", kStarts);
  std::printf("  program start -> engine ready:            %7.1f ms  (%.1f - %.1f)\n", r.median,
              r.low, r.high);
  std::printf("  program start -> live snapshot painted:   %7.1f ms  (%.1f - %.1f)\n", s.median,
              s.low, s.high);
  std::printf("  bare WebKitGTK window, trivial page -> first paint: %7.1f ms  (%.1f - %.1f)\n",
              p.median, p.low, p.high);
  std::printf("  engine ready over the bare first paint:          %.2f\n", r.median / p.median);
  std::printf("  live snapshot painted over the bare first paint: %.2f\n", s.median / p.median);
  std::printf(
      "targets: engine ready < 300 ms; live snapshot painted over the bare first paint "
      "<= 1.20\n");
  return 0;
}
