// The anchor of the page's engine command: the three wakes it needs beyond a page call answered at
// once, between two processes, paced like the page's calls. The calling thread sends a line of the
// engine request's size over loopback TCP to a child process (wake 1), which answers with a line
// of the reply's size to a reader thread of this process (wake 2), which hands it to the calling
// thread waiting in poll() on an eventfd, as a main loop waits (wake 3). Before each exchange the
// caller sleeps to the next millisecond, as the page spins to its clock's next step, so every wake
// meets an idle processor as a click's does.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "loopback_ping_pong.hpp"

namespace tumblora::bench {

class WakeChain {
 public:
  // Sizes include the line feed.
  WakeChain(size_t request_size, size_t reply_size)
      : request_(std::string(request_size - 1, 'q') + "\n"), answered_(::eventfd(0, EFD_CLOEXEC)) {
    int listener = -1;
    const uint16_t port = listen(listener);
    const std::string reply = std::string(reply_size - 1, 'r') + "\n";
    child_ = ::fork();
    if (child_ == 0) echo(listener, reply);  // never returns
    ::close(listener);
    client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ::connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    no_delay(client_);
    reader_ = std::thread([this] {
      reader_thread_ = static_cast<pid_t>(::syscall(SYS_gettid));
      std::string pending;
      const uint64_t one = 1;
      while (read_line(client_, pending)) {
        if (::write(answered_, &one, sizeof one) != sizeof one) return;
      }
    });
  }

  ~WakeChain() {
    ::shutdown(client_, SHUT_RDWR);
    reader_.join();
    ::close(client_);
    ::close(answered_);
    ::waitpid(child_, nullptr, 0);
  }

  // The process that answers (wake 1) and the thread that reads its answers (wake 2).
  pid_t child() const { return child_; }
  pid_t reader_thread() const { return reader_thread_; }

  WakeChain(const WakeChain&) = delete;
  WakeChain& operator=(const WakeChain&) = delete;

  // One exchange, unpaced; false when the chain has broken.
  bool exchange() {
    send_all(client_, request_);
    pollfd readable{answered_, POLLIN, 0};
    ::poll(&readable, 1, -1);
    uint64_t count = 0;
    return ::read(answered_, &count, sizeof count) == sizeof count;
  }

  // Runs the exchanges; adds each one's time in microseconds to `micros` when given.
  void run(int rounds, std::vector<double>* micros) {
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < rounds; ++i) {
      const auto now = Clock::now().time_since_epoch();
      std::this_thread::sleep_until(Clock::time_point(
          std::chrono::ceil<std::chrono::milliseconds>(now + std::chrono::microseconds(1))));
      const auto start = Clock::now();
      if (!exchange()) return;
      if (micros) {
        micros->push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
    }
  }

 private:
  static uint16_t listen(int& listener) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }

  // The child: answers every line with the reply. Only system calls after the fork, as the parent
  // may have other threads.
  [[noreturn]] static void echo(int listener, const std::string& reply) {
    const int peer = ::accept(listener, nullptr, nullptr);
    const int on = 1;
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
      if (got <= 0) ::_exit(0);
      for (ssize_t i = 0; i < got; ++i) {
        if (buffer[i] != '\n') continue;
        size_t sent = 0;
        while (sent < reply.size()) {
          const ssize_t n = ::send(peer, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) ::_exit(0);
          sent += static_cast<size_t>(n);
        }
      }
    }
  }

  std::string request_;
  int answered_ = -1;
  pid_t child_ = -1;
  int client_ = -1;
  std::atomic<pid_t> reader_thread_{0};
  std::thread reader_;
};

}  // namespace tumblora::bench
