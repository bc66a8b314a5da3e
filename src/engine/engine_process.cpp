#include "engine/engine_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "support/file_descriptor.hpp"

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

// Waits for the process to end and collects it. A pidfd that another open file description made
// non-blocking answers EAGAIN while the process runs: then wait for it to become readable.
int wait_until_reaped(int pidfd, siginfo_t& info) {
  for (;;) {
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return -1;
    pollfd readable{pidfd, POLLIN, 0};
    while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
    }
  }
}

// Where the child tries to run the program, in order: the path itself when it holds a "/", else
// each entry of the search path (the current folder for an empty entry), as execvp does.
std::vector<std::string> program_candidates(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return {program};
  const char* search = ::getenv("PATH");
  const std::string path = search ? search : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  size_t begin = 0;
  for (;;) {
    const size_t end = path.find(':', begin);
    std::string folder = path.substr(begin, end == std::string::npos ? end : end - begin);
    candidates.push_back(folder.empty() ? program : folder + "/" + program);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return candidates;
}

// Everything the child needs, prepared before the fork: between fork and exec the child of a
// threaded process may only make async-signal-safe calls, so nothing there allocates.
struct ChildPlan {
  std::vector<std::string> candidates;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int output_fd;
  int report_fd;  // the write end of the close-on-exec pipe that carries an exec failure
  pid_t parent;
};

// Tells the parent why the child could not run the engine, and ends the child.
[[noreturn]] void report_and_exit(int report_fd, int error) {
  while (::write(report_fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  const auto fail = [&plan](int error) { report_and_exit(plan.report_fd, error); };
  // The engine starts with default signal handling, whatever this process set.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &default_action, nullptr);  // some numbers refuse: that is fine
  }
  // The engine dies with the thread that started it: also when this process is killed outright.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) < 0) fail(errno);
  if (::getppid() != plan.parent) ::_exit(127);  // the parent is already gone
  // A process group of its own: a terminal's interrupt or hang-up reaches the application, whose
  // own quit then ends the engine in order, not the engine directly.
  if (::setpgid(0, 0) < 0) fail(errno);

  const int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd < 0) fail(errno);
  if (null_fd != 0) {
    if (::dup2(null_fd, 0) < 0) fail(errno);
    ::close(null_fd);
  }
  if (::dup2(plan.output_fd, 1) < 0 || ::dup2(plan.output_fd, 2) < 0) fail(errno);
  // Nothing but 0-2 reaches the engine (and the report pipe, which closes on exec).
  if (plan.report_fd > 3) ::close_range(3, static_cast<unsigned>(plan.report_fd) - 1, 0);
  ::close_range(static_cast<unsigned>(plan.report_fd) + 1, ~0u, 0);

  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int exec_error = ENOENT;
  bool denied = false;
  for (const auto& candidate : plan.candidates) {
    ::execve(candidate.c_str(), plan.argv.data(), plan.envp.data());
    exec_error = errno;
    if (exec_error == EACCES) denied = true;
    // Like execvp: a missing or unusable entry sends the search on, anything else ends it.
    if (exec_error != ENOENT && exec_error != EACCES && exec_error != ENOTDIR) break;
  }
  report_and_exit(plan.report_fd, denied && exec_error != ENOEXEC ? EACCES : exec_error);
}

// Reads what the child reported: 0 once exec succeeded (the pipe closed without a word).
int child_start_error(int report_read_fd) {
  int error = 0;
  ssize_t got;
  while ((got = ::read(report_read_fd, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

EngineProcess::~EngineProcess() {
  if (!reaped_.load()) {
    terminate();
    siginfo_t info{};
    wait_until_reaped(pidfd_, info);
  }
  ::close(pidfd_);
}

void EngineProcess::terminate() noexcept {
  if (!reaped_.load()) send_kill(pidfd_);
}

std::optional<std::string> EngineProcess::reap() noexcept {
  siginfo_t info{};
  if (wait_until_reaped(pidfd_, info) < 0) return std::nullopt;
  reaped_.store(true);
  return exit_status_text(info.si_code, info.si_status);
}

EngineProcess::Reaped EngineProcess::reap_if_ended() noexcept {
  siginfo_t info{};
  int result;
  while ((result = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG)) < 0 &&
         errno == EINTR) {
  }
  if (result < 0) return {.running = false, .status = std::nullopt};
  // With WNOHANG a process that still runs leaves si_pid at 0.
  if (info.si_pid == 0) return {.running = true, .status = std::nullopt};
  reaped_.store(true);
  return {.running = false, .status = exit_status_text(info.si_code, info.si_status)};
}

int EngineProcess::open_watch_descriptor() const noexcept {
  // Its own open file description: whatever a watcher sets on it (O_NONBLOCK) stays off pidfd_.
  return open_pidfd(pid_);
}

std::variant<std::shared_ptr<EngineProcess>, std::string> spawn_engine_process(
    const EngineSpawn& spawn) {
  ChildPlan plan{.candidates = program_candidates(spawn.program),
                 .output_fd = spawn.output_fd,
                 .report_fd = -1,
                 .parent = ::getpid()};
  if (plan.candidates.empty()) return error_text(ENOENT);
  plan.argv.push_back(const_cast<char*>(spawn.program.c_str()));
  for (const auto& argument : spawn.arguments) {
    plan.argv.push_back(const_cast<char*>(argument.c_str()));
  }
  plan.argv.push_back(nullptr);
  for (const auto& entry : spawn.environment) plan.envp.push_back(const_cast<char*>(entry.c_str()));
  plan.envp.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) < 0) return error_text(errno);
  FileDescriptor report_read(report[0]);
  FileDescriptor report_write(report[1]);
  plan.report_fd = report_write.get();

  // No handler of this process may run in the child before it resets them.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) run_child(plan);
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return error_text(fork_error);
  report_write.reset();

  const int pidfd = open_pidfd(pid);
  const int pidfd_error = errno;
  const int start_error = child_start_error(report_read.get());
  if (pidfd < 0 || start_error != 0) {
    if (pidfd >= 0) ::close(pidfd);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error_text(start_error != 0 ? start_error : pidfd_error);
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
