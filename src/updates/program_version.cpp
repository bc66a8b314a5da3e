/*
 * Runs a program with "--version" through posix_spawn and takes the first line of its standard
 * output as its version. The output comes back through a pipe, read until it ends, enough bytes
 * have arrived or the deadline passes. The child is then reaped, and its exit status is judged
 * before the text it printed, so a version printed by a run that failed is not accepted.
 */
#include "updates/program_version.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "support/file_descriptor.hpp"

extern char** environ;

namespace tumblora {

namespace {

// Tested before each read of up to 512 bytes, so the text can end up longer: 4095 bytes held allow
// one more read, giving at most 4607.
constexpr size_t kOutputLimit = 4096;

std::string system_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::string program_reported_version(const std::filesystem::path& program,
                                     std::chrono::milliseconds limit) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot run the new program");
  FileDescriptor read_end(ends[0]);
  FileDescriptor write_end(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Close-on-exec covers the pipe's own ends; this also closes descriptors opened elsewhere in the
  // process without that flag.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string path = program.string();
  std::string flag = "--version";
  std::vector<char*> argv{path.data(), flag.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end itself, read would not report the end of the output after
  // the child exits.
  write_end = FileDescriptor();
  // posix_spawn returns the error number instead of setting errno.
  if (spawned != 0) {
    throw std::runtime_error("the new program cannot be run: " + system_text(spawned));
  }

  std::string output;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (output.size() < kOutputLimit) {
    // Computed anew on each turn, so interrupted calls do not extend the deadline. The cast cuts
    // fractions: 0.9 ms left counts as 0 and times out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd waiting{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char buffer[512];
    const ssize_t count = ::read(read_end.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    output.append(buffer, static_cast<size_t>(count));
  }
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the exit status, because a killed child has not exited normally and would be
  // reported as a failed program instead.
  if (timed_out) throw std::runtime_error("the new program did not say its version in time");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the new program failed when asked for its version");
  }
  // Without a line end this is npos and the whole output is taken; "1.4.0\r\n" gives "1.4.0", and
  // output starting with a line end gives an empty version, which is refused.
  const size_t line_end = output.find_first_of("\r\n");
  std::string version = output.substr(0, line_end);
  if (version.empty()) throw std::runtime_error("the new program did not say its version");
  return version;
}

}  // namespace tumblora
