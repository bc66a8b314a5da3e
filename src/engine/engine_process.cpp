#include "engine/engine_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tumblora {

namespace {

std::string error_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

int open_pidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int send_kill(int pidfd) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0));
}

// posix_spawn's helper objects, released on every path.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actions_ready = false;
  bool attributes_ready = false;
  ~SpawnSettings() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attributes_ready) posix_spawnattr_destroy(&attributes);
  }
};

int prepare(SpawnSettings& settings, int output_fd) {
  if (int error = posix_spawn_file_actions_init(&settings.actions)) return error;
  settings.actions_ready = true;
  if (int error = posix_spawnattr_init(&settings.attributes)) return error;
  settings.attributes_ready = true;
  auto& actions = settings.actions;
  if (int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0))
    return error;
  if (int error = posix_spawn_file_actions_adddup2(&actions, output_fd, 1)) return error;
  if (int error = posix_spawn_file_actions_adddup2(&actions, output_fd, 2)) return error;
  // Nothing but 0-2 reaches the engine: not the control listener, not any other descriptor.
  if (int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3)) return error;
  // The engine starts with default signal handling and nothing blocked, whatever this process set.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  auto& attributes = settings.attributes;
  if (int error = posix_spawnattr_setsigdefault(&attributes, &all)) return error;
  if (int error = posix_spawnattr_setsigmask(&attributes, &none)) return error;
  return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace

EngineProcess::~EngineProcess() {
  if (!reaped_.load()) {
    terminate();
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED) < 0 && errno == EINTR) {
    }
  }
  ::close(pidfd_);
}

void EngineProcess::terminate() noexcept {
  if (!reaped_.load()) send_kill(pidfd_);
}

std::optional<std::string> EngineProcess::reap() noexcept {
  siginfo_t info{};
  int result;
  while ((result = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED)) < 0 &&
         errno == EINTR) {
  }
  if (result < 0) return std::nullopt;
  reaped_.store(true);
  return exit_status_text(info.si_code, info.si_status);
}

std::variant<std::shared_ptr<EngineProcess>, std::string> spawn_engine_process(
    const EngineSpawn& spawn) {
  SpawnSettings settings;
  if (int error = prepare(settings, spawn.output_fd)) return error_text(error);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spawn.program.c_str()));
  for (const auto& argument : spawn.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : spawn.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  if (int error = ::posix_spawnp(&pid, spawn.program.c_str(), &settings.actions,
                                 &settings.attributes, argv.data(), envp.data())) {
    return error_text(error);
  }
  const int pidfd = open_pidfd(pid);
  if (pidfd < 0) {
    const int error = errno;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error_text(error);
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return std::make_shared<EngineProcess>(pid, pidfd);
}

std::string exit_status_text(int reason, int status) {
  if (reason == CLD_EXITED) {
    const auto code = static_cast<uint32_t>(status);
    if (code & 0x80000000u) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", code);
      return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(code);
  }
  return "signal " + std::to_string(status);
}

}  // namespace tumblora
