// Private memory of the application at idle with its windows hidden, beside a minimal GTK +
// WebKitGTK program that shows one view of the same page, measured in the same run: RssAnon of
// the program's own process and, apart, of its web processes (WebKit's web and network
// processes). Prints both and their ratios; the target is at most 1.3 times the minimal program.
// Needs a display (run under xvfb-run without one). Usage: memory_idle [settle seconds]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Usage {
  long own_kib = 0;
  long web_kib = 0;
  int web_processes = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

long rss_anon_kib(pid_t pid) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return 0;
}

// Every live process: pid → (parent pid, command name).
std::map<pid_t, std::pair<pid_t, std::string>> processes() {
  std::map<pid_t, std::pair<pid_t, std::string>> all;
  DIR* proc = opendir("/proc");
  while (dirent* entry = proc ? readdir(proc) : nullptr) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    all[pid] = {parent, stat.substr(open + 1, close - open - 1)};
  }
  if (proc) closedir(proc);
  return all;
}

Usage measure_tree(pid_t root) {
  const auto all = processes();
  Usage usage;
  usage.own_kib = rss_anon_kib(root);
  for (const auto& [pid, info] : all) {
    if (info.second.rfind("WebKit", 0) != 0) continue;
    for (pid_t up = info.first; up > 1;) {
      if (up == root) {
        usage.web_kib += rss_anon_kib(pid);
        ++usage.web_processes;
        break;
      }
      auto it = all.find(up);
      if (it == all.end()) break;
      up = it->second.first;
    }
  }
  return usage;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env, argv;
  for (auto& entry : env_text) env.push_back(entry.data());
  env.push_back(nullptr);
  std::vector<std::string> args_copy = args;
  for (auto& arg : args_copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

void stop(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, WNOHANG);
}

// Runs a program until its web process exists and it has settled, and measures it.
Usage run_and_measure(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int settle_seconds) {
  const pid_t pid = spawn(args, env);
  if (pid <= 0) {
    std::fprintf(stderr, "memory_idle: cannot start %s\n", args[0].c_str());
    std::exit(1);
  }
  for (int i = 0; i < 300 && measure_tree(pid).web_processes < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::seconds(settle_seconds));
  const Usage usage = measure_tree(pid);
  stop(pid);
  return usage;
}

double ratio(long a, long b) {
  return b > 0 ? static_cast<double>(a) / b : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int settle = argc > 1 ? std::atoi(argv[1]) : 10;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "memory_idle: needs a display (run it under xvfb-run)\n");
    return 2;
  }
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path app = here.parent_path() / "tumblora";
  const fs::path baseline = here / "memory_baseline_view";
  char folder[] = "/tmp/tumblora-memory-XXXXXX";
  if (!mkdtemp(folder)) return 1;

  const Usage ours =
      run_and_measure({app.string(), "--autostart"},
                      {std::string("XDG_DATA_HOME=") + folder,
                       std::string("TUMBLORA_GODOT=") + TUMBLORA_BENCH_ENGINE, "TUMBLORA_TEST=1"},
                      settle);
  const Usage base = run_and_measure({baseline.string()}, {}, settle);
  fs::remove_all(folder);

  std::printf("private memory at idle (RssAnon, KiB)   own process  web processes        total\n");
  std::printf("tumblora, windows hidden               %12ld %14ld %12ld\n", ours.own_kib,
              ours.web_kib, ours.own_kib + ours.web_kib);
  std::printf("minimal GTK + WebKitGTK, one view      %12ld %14ld %12ld\n", base.own_kib,
              base.web_kib, base.own_kib + base.web_kib);
  std::printf("ratio (target: total at most 1.30)     %12.2f %14.2f %12.2f\n",
              ratio(ours.own_kib, base.own_kib), ratio(ours.web_kib, base.web_kib),
              ratio(ours.own_kib + ours.web_kib, base.own_kib + base.web_kib));
  return 0;
}
