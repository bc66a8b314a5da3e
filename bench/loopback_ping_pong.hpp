// The baseline of the round-trip measurements: lines of fixed sizes sent over a loopback TCP
// connection and answered by a thread of this process, one exchange at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tumblora::bench {

// Consumes one line and discards its text: only its arrival matters. Bytes after the line feed
// stay in `pending` for the next call, so with "ab\ncd" it leaves "cd" and returns true without
// touching the socket. False means the peer closed or recv failed.
inline bool read_line(int fd, std::string& pending) {
  char chunk[4096];
  for (;;) {
    if (const size_t feed = pending.find('\n'); feed != std::string::npos) {
      pending.erase(0, feed + 1);
      return true;
    }
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending.append(chunk, static_cast<size_t>(got));
  }
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into a
// false return instead of a SIGPIPE that would end the process.
inline bool send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Turns off Nagle's algorithm, so a short line leaves at once rather than waiting for earlier data
// to be acknowledged, which would distort the times.
inline void no_delay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Both sizes must be at least 1, as one byte is the line feed: size 5 gives four letters and the
// feed.
class LoopbackPingPong {
 public:
  // Sizes include the line feed.
  LoopbackPingPong(size_t request_size, size_t reply_size)
      : request_(std::string(request_size - 1, 'q') + "\n") {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one; getsockname writes it back here for the connect
    // below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket already listens, so the client may connect before this thread reaches accept.
    server_ = std::thread([listener, reply = std::string(reply_size - 1, 'r') + "\n"] {
      const int peer = ::accept(listener, nullptr, nullptr);
      ::close(listener);
      no_delay(peer);
      std::string pending;
      while (read_line(peer, pending) && send_all(peer, reply)) {
      }
      ::close(peer);
    });
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    no_delay(client_);
  }

  // The shutdown must precede the join: it ends the server's blocking recv, and with it the loop
  // the join waits for.
  ~LoopbackPingPong() {
    ::shutdown(client_, SHUT_RDWR);
    server_.join();
    ::close(client_);
  }

  LoopbackPingPong(const LoopbackPingPong&) = delete;
  LoopbackPingPong& operator=(const LoopbackPingPong&) = delete;

  // Runs the exchanges; adds each one's time in microseconds to `micros` when given.
  void run(int rounds, std::vector<double>* micros) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      send_all(client_, request_);
      read_line(client_, pending_);
      if (micros) {
        // The clock is read before push_back runs, so growing the vector is not counted in this
        // sample.
        micros->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
    }
  }

 private:
  std::string request_;
  std::string pending_;
  std::thread server_;
  int client_ = -1;
};

}  // namespace tumblora::bench
