// Idle memory of the program beside a bare GTK + WebKitGTK view of the same built page
// (memory_baseline_view: the same web-context settings, a website data folder in its profile, and
// a stub of the bridge answering the page's first calls), compared like with like, in the same
// run:
//   - page shown: the program started plainly, its toy box window shown; the bare view with its
//     window shown;
//   - hidden: the program started with "--autostart", so its main window is built but never
//     shown; the bare view started with "--hidden".
// The two sides of a comparison run side by side, each with a fresh profile, and are measured at
// the same moment once both are idle: their pages have loaded (the bare view says so; the
// program's page has sent the engine its first command), their web and network processes run,
// their processes have used almost no processor time for a second, and a few seconds more have
// passed. For every process of a side (the started process and its descendants, found through
// /proc) it prints RssAnon (/proc/<pid>/status) and Pss (/proc/<pid>/smaps_rollup), then the
// side's totals and the ratios program / bare view. The engine (the stand-in, which the program
// launches as it launches its engine) is printed on its own line and left out of the program's
// totals. Target: both totals at most 1.3 times the bare view's, in both comparisons; exits with 1
// when either misses.
// Pss shares each library page among every process that maps it, other programs on the machine
// included: measuring both sides at once gives both the same share; RssAnon depends on nothing
// else. Needs a display: `xvfb-run -a build/bench/memory_idle [settle seconds]`.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bare_view_stub.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a side may take to load its page and go quiet before the measurement gives up on it.
constexpr auto kReadyLimit = std::chrono::seconds(60);
constexpr auto kQuietLimit = std::chrono::seconds(60);
// What the stand-in engine's command log holds once the program's page has shown a toy of the
// ready engine.
constexpr std::string_view kPageFirstCommand = R"("kind":"preview")";
// Quiet: the side's processes together used at most this much processor time in the last second.
constexpr long kQuietTicksPerSecond = 2;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "memory_idle: %s\n", message.c_str());
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The value in KiB of the line "<key>: <n> kB" of a /proc file, or 0.
long kib_field(const fs::path& path, std::string_view key) {
  std::istringstream lines(read_file(path));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
        line[key.size()] == ':') {
      return std::atol(line.c_str() + key.size() + 1);
    }
  }
  return 0;
}

struct Process {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string name;  // the command name, as /proc cuts it (15 characters)
  long cpu_ticks = 0;
};

std::optional<Process> read_process(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > stat.size()) {
    return std::nullopt;
  }
  std::istringstream rest(stat.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 13) return std::nullopt;
  // After the name: state, ppid, ..., utime (the 12th) and stime (the 13th).
  return Process{pid, static_cast<pid_t>(std::atol(fields[1].c_str())),
                 stat.substr(open + 1, close - open - 1),
                 std::atol(fields[11].c_str()) + std::atol(fields[12].c_str())};
}

// The process `root` and every live descendant of it, root first.
std::vector<Process> process_tree(pid_t root) {
  std::map<pid_t, Process> all;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      if (auto process = read_process(pid)) all[pid] = *process;
    }
    closedir(proc);
  }
  std::vector<Process> tree;
  if (!all.contains(root)) return tree;
  tree.push_back(all[root]);
  for (bool grown = true; grown;) {
    grown = false;
    for (const auto& [pid, process] : all) {
      bool in_tree = false, parent_in_tree = false;
      for (const auto& member : tree) {
        in_tree = in_tree || member.pid == pid;
        parent_in_tree = parent_in_tree || member.pid == process.parent;
      }
      if (!in_tree && parent_in_tree) {
        tree.push_back(process);
        grown = true;
      }
    }
  }
  return tree;
}

enum class Role { main_process, web, network, engine, other };

// One started side of a comparison.
struct Side {
  pid_t root = 0;
  fs::path engine;    // the program's side: the engine's program
  fs::path commands;  // the program's side: the stand-in engine's log of the commands it took
  int output = -1;    // the bare view's side: its standard output
  std::string said;   // what it wrote there so far
};

Role role_of(const Side& side, const Process& process) {
  if (process.pid == side.root) return Role::main_process;
  if (process.name.starts_with("WebKitWebProces")) return Role::web;
  if (process.name.starts_with("WebKitNetworkPr")) return Role::network;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(process.pid) + "/exe", error);
  if (!side.engine.empty() && !error && exe == side.engine) return Role::engine;
  return Role::other;
}

std::string role_text(Role role, const Process& process) {
  switch (role) {
    case Role::main_process:
      return "main process";
    case Role::web:
      return "web process";
    case Role::network:
      return "network process";
    case Role::engine:
      return "engine (not in the total)";
    case Role::other:
      return process.name;
  }
  return process.name;
}

int count_role(const Side& side, const std::vector<Process>& tree, Role role) {
  int count = 0;
  for (const auto& process : tree) count += role_of(side, process) == role;
  return count;
}

// Processor time of the side's processes, the engine left out (it runs on its own clock).
long side_ticks(const Side& side) {
  long ticks = 0;
  for (const auto& process : process_tree(side.root)) {
    if (role_of(side, process) != Role::engine) ticks += process.cpu_ticks;
  }
  return ticks;
}

struct Row {
  std::string role;
  pid_t pid = 0;
  long rss_anon_kib = 0;
  long pss_kib = 0;
};

struct Measured {
  std::vector<Row> rows;
  long rss_anon_kib = 0;
  long pss_kib = 0;
  int web_processes = 0;
  bool quiet = true;
};

Measured measure(const Side& side) {
  Measured measured;
  for (const auto& process : process_tree(side.root)) {
    const Role role = role_of(side, process);
    const fs::path proc = "/proc/" + std::to_string(process.pid);
    const Row row{role_text(role, process), process.pid, kib_field(proc / "status", "RssAnon"),
                  kib_field(proc / "smaps_rollup", "Pss")};
    if (role != Role::engine) {
      measured.rss_anon_kib += row.rss_anon_kib;
      measured.pss_kib += row.pss_kib;
    }
    measured.web_processes += role == Role::web;
    measured.rows.push_back(row);
  }
  return measured;
}

// The environment of this process with the given entries replacing or adding theirs; no
// inspector server.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (name.starts_with("TUMBLORA_") || name.starts_with("XDG_") ||
        name.starts_with("WEBKIT_INSPECTOR")) {
      continue;
    }
    entries.push_back(text);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// A fresh home, data, config, cache and runtime folder under `work`, as environment entries.
std::vector<std::string> fresh_profile(const fs::path& work) {
  fs::remove_all(work);
  for (const char* folder : {"home", "data", "config", "cache", "runtime"}) {
    fs::create_directories(work / folder);
  }
  fs::permissions(work / "runtime", fs::perms::owner_all);
  return {"HOME=" + (work / "home").string(), "XDG_DATA_HOME=" + (work / "data").string(),
          "XDG_CONFIG_HOME=" + (work / "config").string(),
          "XDG_CACHE_HOME=" + (work / "cache").string(),
          "XDG_RUNTIME_DIR=" + (work / "runtime").string()};
}

// Starts a program in a process group of its own, its standard output into `stdout_fd` (else
// nowhere) and its errors nowhere.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdout_fd = -1) {
  std::vector<char*> argv, envp;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) fail("could not start " + args[0] + ": " + std::strerror(error));
  return pid;
}

// Ends the side (the program stops its engine itself), then whatever is left of its process group.
// The started process is reaped last, so its pid, the group's id, cannot be taken by another
// process before the group is killed.
void stop(Side& side) {
  if (side.root <= 0) return;
  kill(side.root, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(side.root), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == side.root) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(-side.root, SIGKILL);
  waitpid(side.root, nullptr, 0);
  side.root = 0;
  if (side.output >= 0) close(side.output);
  side.output = -1;
}

[[noreturn]] void give_up(const std::vector<Side*>& sides, const std::string& message) {
  for (Side* side : sides) stop(*side);
  fail(message);
}

// The program with the stand-in engine, launched by the program as it launches its engine.
Side start_program(const fs::path& program, const fs::path& engine, bool hidden,
                   const fs::path& work) {
  auto env = environment_with(fresh_profile(work));
  Side side;
  side.engine = engine;
  side.commands = work / "commands";
  env.push_back("TUMBLORA_GODOT=" + engine.string());
  env.push_back("TUMBLORA_STANDIN_COMMANDS=" + side.commands.string());
  env.push_back("TUMBLORA_TEST=1");  // an empty desk: no first-run welcome, nothing persisted
  std::vector<std::string> args{program.string()};
  if (hidden) args.push_back("--autostart");
  side.root = spawn(args, env);
  return side;
}

// The bare view built like the program's main window: a website data folder in its fresh profile,
// and the stub of the bridge, so that its page shows a ready snapshot as the program's does.
Side start_bare_view(const fs::path& view, const tumblora::bench::BareViewStub& stub, bool hidden,
                     const fs::path& work) {
  auto env = environment_with(fresh_profile(work));
  env.push_back("TUMBLORA_BENCH_LOADED=1");
  std::vector<std::string> args{view.string(), "--data", (work / "home" / "webview").string()};
  const auto stub_args = stub.arguments();
  args.insert(args.end(), stub_args.begin(), stub_args.end());
  if (hidden) args.push_back("--hidden");
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) fail("no pipe");
  Side side;
  side.root = spawn(args, env, pipe_fds[1]);
  close(pipe_fds[1]);
  side.output = pipe_fds[0];
  return side;
}

// The program's page is loaded once it has sent the engine its first command, a preview of the
// toy it shows, which it sends only once it holds a snapshot of the ready engine; the bare view
// says when its page has loaded. Either way its web and network processes run.
bool page_loaded(Side& side) {
  if (side.output >= 0) {
    char buffer[256];
    for (ssize_t got; (got = read(side.output, buffer, sizeof buffer)) > 0;) {
      side.said.append(buffer, static_cast<size_t>(got));
    }
  }
  const bool loaded = side.commands.empty()
                          ? side.said.find("loaded\n") != std::string::npos
                          : read_file(side.commands).find(kPageFirstCommand) != std::string::npos;
  if (!loaded) return false;
  const auto tree = process_tree(side.root);
  return count_role(side, tree, Role::web) > 0 && count_role(side, tree, Role::network) > 0;
}

void wait_until_loaded(const std::vector<Side*>& sides) {
  const auto deadline = Clock::now() + kReadyLimit;
  for (;;) {
    bool all = true;
    for (Side* side : sides) {
      if (waitpid(side->root, nullptr, WNOHANG) == side->root) {
        side->root = 0;
        give_up(sides, "a program ended before its page loaded");
      }
      all = page_loaded(*side) && all;
    }
    if (all) return;
    if (Clock::now() > deadline) give_up(sides, "a page never loaded");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Waits until, within one second, each side's processes used at most kQuietTicksPerSecond. False
// if they never did within the limit.
bool wait_until_quiet(const std::vector<Side*>& sides) {
  const auto deadline = Clock::now() + kQuietLimit;
  std::vector<long> before;
  for (Side* side : sides) before.push_back(side_ticks(*side));
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    bool quiet = true;
    for (size_t i = 0; i < sides.size(); ++i) {
      const long now = side_ticks(*sides[i]);
      quiet = quiet && now - before[i] <= kQuietTicksPerSecond;
      before[i] = now;
    }
    if (quiet) return true;
  }
  return false;
}

struct Comparison {
  Measured ours;
  Measured bare;
};

// Both sides run side by side and are measured at the same moment, so they see the same machine.
Comparison compare(const fs::path& program, const fs::path& engine, const fs::path& view,
                   const tumblora::bench::BareViewStub& stub, bool hidden, const fs::path& work,
                   int settle_seconds) {
  Side ours = start_program(program, engine, hidden, work / "program");
  Side bare = start_bare_view(view, stub, hidden, work / "view");
  const std::vector<Side*> both{&ours, &bare};
  wait_until_loaded(both);
  const bool quiet = wait_until_quiet(both);
  std::this_thread::sleep_for(std::chrono::seconds(settle_seconds));
  Comparison comparison{measure(ours), measure(bare)};
  comparison.ours.quiet = comparison.bare.quiet = quiet;
  stop(ours);
  stop(bare);
  return comparison;
}

double ratio(long a, long b) {
  return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0;
}

void print_side(const char* side, const Measured& measured) {
  for (const auto& row : measured.rows) {
    std::printf("  %-10s %-27s %8d %12ld %12ld\n", side, row.role.c_str(), row.pid,
                row.rss_anon_kib, row.pss_kib);
  }
  std::printf("  %-10s %-27s %8s %12ld %12ld%s\n", side, "total", "", measured.rss_anon_kib,
              measured.pss_kib, measured.quiet ? "" : "   (never went quiet)");
}

// Prints one comparison; true if it meets the target.
bool print_comparison(const char* title, const Measured& ours, const Measured& bare) {
  std::printf("%s\n", title);
  std::printf("  %-10s %-27s %8s %12s %12s\n", "side", "process", "pid", "RssAnon KiB", "Pss KiB");
  print_side("tumblora", ours);
  print_side("bare view", bare);
  const double anon = ratio(ours.rss_anon_kib, bare.rss_anon_kib);
  const double pss = ratio(ours.pss_kib, bare.pss_kib);
  const bool met = anon <= 1.3 && pss <= 1.3;
  std::printf("  %-10s %-27s %8s %12.2f %12.2f   %s\n", "ratio", "tumblora / bare view", "", anon,
              pss, met ? "within 1.30" : "ABOVE 1.30");
  if (ours.web_processes != bare.web_processes) {
    std::printf("  note: %d web processes against the bare view's %d\n", ours.web_processes,
                bare.web_processes);
  }
  std::printf("\n");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  const int settle = argc > 1 ? std::atoi(argv[1]) : 5;
  if (settle < 0) fail("usage: memory_idle [settle seconds]");
  if (!std::getenv("DISPLAY")) fail("needs a display: run it under xvfb-run");
  const fs::path bench_dir = fs::canonical("/proc/self/exe").parent_path();
  const fs::path program = bench_dir.parent_path() / "tumblora";
  const fs::path view = bench_dir / "memory_baseline_view";
  const fs::path engine = TUMBLORA_BENCH_ENGINE;
  for (const auto& needed : {program, view, engine}) {
    if (!fs::exists(needed)) fail(needed.string() + " is missing: build it first");
  }
  char pattern[] = "/tmp/tumblora-memory-XXXXXX";
  if (!mkdtemp(pattern)) fail("no temporary folder");
  const fs::path work(pattern);

  const auto stub = tumblora::bench::write_bare_view_stub(work / "stub");
  const Comparison shown = compare(program, engine, view, stub, false, work, settle);
  const Comparison hidden = compare(program, engine, view, stub, true, work, settle);
  fs::remove_all(work);

  std::printf("idle memory, both sides side by side, %d s after they went quiet (KiB)\n\n", settle);
  const bool shown_met = print_comparison("page shown: the toy box window / the bare view's window",
                                          shown.ours, shown.bare);
  const bool hidden_met = print_comparison(
      "hidden: started with --autostart / the bare view with --hidden", hidden.ours, hidden.bare);
  std::printf("verdict: totals at most 1.30 times the bare view's in both comparisons: %s\n",
              shown_met && hidden_met ? "met" : "MISSED");
  return shown_met && hidden_met ? 0 : 1;
}
