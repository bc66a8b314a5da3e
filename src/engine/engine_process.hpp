// The engine child process: started with an argument list (never through a shell), watched and
// killed through a pidfd so that a reused pid is never hit.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tumblora {

struct EngineSpawn {
  std::string program;                   // a path, or a name looked up on the search path
  std::vector<std::string> arguments;    // without the program itself
  std::vector<std::string> environment;  // "NAME=value" entries, complete
  int output_fd = -1;                    // becomes standard output and standard error
};

class EngineProcess {
 public:
  EngineProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  // A process still running when its handle goes is killed and reaped.
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }

  // Asks the system to kill the process; a failure (already ended) is ignored. Never blocks.
  void terminate() noexcept;

  // Collects the ended process's exit status, waiting for it to end. The text is the process's
  // status as the exit handling shows it, or nothing when waiting failed.
  std::optional<std::string> reap() noexcept;

  // Collects the exit status only when the process has ended; never waits. `running` while it
  // still runs; otherwise the status text, or nothing when waiting failed.
  struct Reaped {
    bool running;
    std::optional<std::string> status;
  };
  Reaped reap_if_ended() noexcept;

  // A new pidfd of the process with an open file description of its own, for a watcher that may
  // change its flags (a dup would share O_NONBLOCK with the handle's own); -1 when it fails.
  int open_watch_descriptor() const noexcept;

 private:
  pid_t pid_;
  int pidfd_;
  std::atomic<bool> reaped_{false};
};

// Starts the process with standard input from /dev/null, standard output and error on
// `output_fd`, no other descriptor inherited, default signal handling, and SIGKILL as its
// parent-death signal: it dies with the calling thread, so call it from a thread that lives as
// long as the process should (the runtime's threads do). On failure, the operating system's error
// text.
std::variant<std::shared_ptr<EngineProcess>, std::string> spawn_engine_process(
    const EngineSpawn& spawn);

// "exit code: {code}" (decimal, or "0x" and lower-case hexadecimal when the code's highest bit is
// set) for a process that exited, "signal {n}" for one that a signal ended.
std::string exit_status_text(int reason, int status);

}  // namespace tumblora
