/*
 * Runs a detached thread that turns bytes from a FIFO into whole lines and passes each to the
 * callback. It reopens the FIFO after each writer closes, and ends when the open fails or the
 * callback returns false.
 */
#include "inject.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tumblora::standin {

void start_injection(std::string path, std::function<bool(std::string_view)> send) {
  std::thread([path = std::move(path), send = std::move(send)] {
    // Outlives each open, so a line cut off by one writer's close is finished by the next: "ab",
    // then "c\n", gives "abc\n".
    std::string pending;
    for (;;) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // waits for a writer
      if (fd < 0) {
        if (errno == EINTR) continue;
        return;
      }
      char chunk[4096];
      for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t feed; (feed = pending.find('\n')) != std::string::npos;) {
          const std::string line = pending.substr(0, feed + 1);
          pending.erase(0, feed + 1);
          // A lone line feed has size 1 and is dropped.
          if (line.size() > 1 && !send(line)) {
            ::close(fd);
            return;
          }
        }
      }
      ::close(fd);
    }
  }).detach();
}

}  // namespace tumblora::standin
