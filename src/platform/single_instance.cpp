/*
 * Settles which process is the running instance by an exclusive file lock, and passes later starts
 * to it as JSON over a Unix socket. Claiming alternates between trying the lock and forwarding the
 * start until one succeeds, an error ends it or the time is up. The winner gets a server that owns
 * both lock and listener and, once serving, handles one connection at a time on its own thread. A
 * sender closes its writing side to end the message and waits for a single newline as the receipt.
 * Only the lock's holder may replace or remove the socket file, so the lock has to outlast the
 * socket.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "support/file_descriptor.hpp"
#include "support/json.hpp"

namespace tumblora::platform {

namespace fs = std::filesystem;

namespace {

// A forwarded start is a few arguments; anything larger is not one of ours.
constexpr size_t kMaxMessage = 1 << 20;
// Limits each single receive or send, not the whole exchange: a peer that connects and stays
// silent is dropped after this time, and the next one gets its turn.
constexpr int kReadTimeoutSeconds = 2;
constexpr int kSendTimeoutSeconds = 5;
constexpr auto kRetryInterval = std::chrono::milliseconds(25);
constexpr std::string_view kTakenMark = "\n";

std::string system_error_text(int code) {
  return std::error_code(code, std::system_category()).message();
}

std::string socket_name(std::string_view name) {
  return std::string(name) + ".sock";
}
std::string lock_name(std::string_view name) {
  return std::string(name) + ".lock";
}

bool fits_socket(const fs::path& folder, std::string_view name) {
  return (folder / socket_name(name)).native().size() <= kMaxSocketPath;
}

std::optional<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison leaves room for the terminating zero, which the copy below takes along with its
  // + 1.
  if (path.native().size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

void set_timeout(int fd, int option, int seconds) {
  timeval timeout{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout);
}

// A send may take only part of the data, so the loop goes on from what was sent. MSG_NOSIGNAL
// turns a peer that has closed into an error return; without it SIGPIPE could end the process.
bool send_all(int fd, std::string_view data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the peer closes its side; nothing on a time-out, an error or too much data.
std::optional<std::string> read_all(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buffer, static_cast<size_t>(n));
    // Checked after each append, so the text can pass the limit by less than one buffer before it
    // is dropped; exactly kMaxMessage bytes are still accepted.
    if (data.size() > kMaxMessage) return std::nullopt;
  }
}

// The kernel supplies these credentials, so the check does not depend on anything the peer writes
// in its message.
bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::geteuid();
}

class SocketInstanceServer final : public InstanceServer {
 public:
  SocketInstanceServer(FileDescriptor lock, FileDescriptor listener, fs::path socket_path)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        socket_path_(std::move(socket_path)) {}

  // The socket is gone before the lock is released. In the other order a waiting start could take
  // the lock and bind its own socket, which the unlink would then remove.
  ~SocketInstanceServer() override {
    stop_taking_starts();
    lock_.reset();
  }

  void stop_taking_starts() override {
    std::lock_guard guard(stop_lock_);
    // The byte in the pipe ends the listener's endless poll. The join also waits for a handler
    // call in progress, so the handler must not call this itself.
    if (thread_.joinable()) {
      const char stop = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_write_.get(), &stop, 1);
      thread_.join();
    }
    // An empty listener marks the stopped state: a second stop returns here, and serve refuses to
    // start again.
    if (!listener_) return;
    // Starts still queued on the socket go unanswered: their senders try again.
    listener_.reset();
    // Still holding the lock: the socket is ours to remove.
    ::unlink(socket_path_.c_str());
  }

  void serve(std::function<void(ForwardedStart)> handler) override {
    std::lock_guard guard(stop_lock_);
    if (thread_.joinable() || !listener_) return;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return;
    // Both pipe ends are set before the thread starts, and the listener is reset only after the
    // join, so the thread can use these members without taking stop_lock_.
    wake_read_.reset(pipe_ends[0]);
    wake_write_.reset(pipe_ends[1]);
    thread_ = std::thread([this, handler = std::move(handler)] { listen(handler); });
  }

 private:
  void listen(const std::function<void(ForwardedStart)>& handler) {
    pthread_setname_np(pthread_self(), "single-instance");
    for (;;) {
      pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Tested before the listener, so a stop request wins over a connection that became ready at
      // the same time.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      FileDescriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection || !peer_is_this_user(connection.get())) continue;
      set_timeout(connection.get(), SO_RCVTIMEO, kReadTimeoutSeconds);
      set_timeout(connection.get(), SO_SNDTIMEO, kReadTimeoutSeconds);
      const auto message = read_all(connection.get());
      if (!message) continue;
      auto start = decode_forwarded_start(*message);
      // A message that cannot be read closes the connection without the newline, so its sender
      // does not count the start as handed over.
      if (!start) continue;
      // The sender waits for its receipt while the handler runs, up to kSendTimeoutSeconds, so
      // long work belongs elsewhere.
      handler(std::move(*start));
      // Only a start that was taken is acknowledged: the sender ends on this byte alone.
      send_all(connection.get(), kTakenMark);
    }
  }

  FileDescriptor lock_;
  FileDescriptor listener_;
  fs::path socket_path_;
  FileDescriptor wake_read_;
  FileDescriptor wake_write_;
  std::thread thread_;
  std::mutex stop_lock_;  // serve and stop may come from different threads
};

// Binds and listens on the socket path, replacing a socket a crashed instance left behind. Only
// the lock's holder calls this.
std::variant<FileDescriptor, std::string> listen_on(const fs::path& path) {
  const auto address = socket_address(path);
  if (!address) return std::string("the socket path is too long");
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return system_error_text(errno);
  // Binding fails on a path that already exists, even when nobody listens there any more. A
  // missing file is the normal case, not an error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return system_error_text(errno);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(fd.get(), 16) != 0) {
    return system_error_text(errno);
  }
  return fd;
}

// Hands the start over; false when nothing listens there (yet).
bool forward_to(const fs::path& path, const ForwardedStart& start, std::string& error) {
  const auto address = socket_address(path);
  if (!address) {
    error = "the socket path is too long";
    return false;
  }
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    error = system_error_text(errno);
    return false;
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    error = system_error_text(errno);
    return false;
  }
  set_timeout(fd.get(), SO_SNDTIMEO, kSendTimeoutSeconds);
  set_timeout(fd.get(), SO_RCVTIMEO, kSendTimeoutSeconds);
  // Closing only the writing side gives the listener's read_all its end of data while the receipt
  // can still come back. Without it both sides would wait for each other until a time-out.
  if (!send_all(fd.get(), encode_forwarded_start(start)) || ::shutdown(fd.get(), SHUT_WR) != 0) {
    error = system_error_text(errno);
    return false;
  }
  // Handed over only once the running instance says it took the start: one that is quitting
  // closes its socket with the start unread.
  const auto answer = read_all(fd.get());
  if (!answer || *answer != kTakenMark) {
    error = answer ? std::string("the running instance did not take the start")
                   : system_error_text(errno);
    return false;
  }
  return true;
}

}  // namespace

// With the name "app" and uid 1000 the last resort is "/tmp/app-1000". The socket adds
// "/app.sock", 9 characters, so a folder given without a closing slash may have up to 98 of the
// 107.
InstanceFolderChoice choose_instance_folder(const char* runtime_dir, const char* temp_dir,
                                            uid_t uid, std::string_view name) {
  if (runtime_dir && *runtime_dir) {
    const fs::path folder(runtime_dir);
    if (folder.is_absolute() && fits_socket(folder, name)) return {folder, false};
  }
  const std::string own = std::string(name) + "-" + std::to_string(uid);
  if (temp_dir && *temp_dir) {
    const fs::path folder = fs::path(temp_dir) / own;
    if (folder.is_absolute() && fits_socket(folder, name)) return {folder, true};
  }
  return {fs::path("/tmp") / own, true};
}

std::optional<std::string> ensure_private_folder(const fs::path& folder) {
  // An existing folder is no failure here, but it has to pass the same checks below as a new one.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return folder.string() + ": " + system_error_text(errno);
  }
  struct stat status {};
  // lstat looks at the entry itself, so a link to a folder is refused as not being one.
  if (::lstat(folder.c_str(), &status) != 0)
    return folder.string() + ": " + system_error_text(errno);
  if (!S_ISDIR(status.st_mode)) return folder.string() + " is not a folder";
  if (status.st_uid != ::geteuid()) return folder.string() + " belongs to another user";
  // The mask covers all group and other bits: 0700 passes, 0750 does not.
  if ((status.st_mode & 077) != 0) return folder.string() + " is open to other users";
  return std::nullopt;
}

std::string encode_forwarded_start(const ForwardedStart& start) {
  return dump_compact(
      Json{{"arguments", start.arguments}, {"workingFolder", start.working_folder}});
}

std::optional<ForwardedStart> decode_forwarded_start(std::string_view text) {
  const auto json = parse_json_limited(text, 4);
  if (!json || !json->is_object()) return std::nullopt;
  const Json& arguments = member_or_null(*json, "arguments");
  const Json& folder = member_or_null(*json, "workingFolder");
  if (!arguments.is_array() || !folder.is_string()) return std::nullopt;
  ForwardedStart start;
  for (const Json& argument : arguments) {
    // One argument that is not a string rejects the whole message, so a start is never taken with
    // arguments missing. An empty list is accepted.
    if (!argument.is_string()) return std::nullopt;
    start.arguments.push_back(argument.get<std::string>());
  }
  start.working_folder = folder.get<std::string>();
  return start;
}

InstanceClaim claim_instance(const fs::path& folder, std::string_view name,
                             const ForwardedStart& start, std::chrono::milliseconds wait) {
  InstanceClaim claim;
  const fs::path lock_path = folder / lock_name(name);
  const fs::path socket_path = folder / socket_name(name);
  // The file's existence means nothing; only the lock on it counts, and the file stays behind.
  // O_CLOEXEC matters because a program started from here would otherwise inherit the descriptor
  // and could keep the lock held after this process ends.
  FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) {
    claim.error = lock_path.string() + ": " + system_error_text(errno);
    return claim;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto listener = listen_on(socket_path);
      if (auto* error = std::get_if<std::string>(&listener)) {
        claim.error = socket_path.string() + ": " + *error;
        return claim;
      }
      claim.role = InstanceRole::primary;
      // The lock moves into the server, so the claim lasts as long as that object and not just
      // this call.
      claim.server = std::make_unique<SocketInstanceServer>(
          std::move(lock), std::move(std::get<FileDescriptor>(listener)), socket_path);
      return claim;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      claim.error = lock_path.string() + ": " + system_error_text(errno);
      return claim;
    }
    std::string error;
    if (forward_to(socket_path, start, error)) {
      claim.role = InstanceRole::forwarded;
      return claim;
    }
    // Checked only after a full attempt, so a wait of zero still tries the lock and the socket
    // once. Socket time-outs inside an attempt can carry the call past the deadline.
    if (std::chrono::steady_clock::now() >= deadline) {
      claim.error = socket_path.string() + ": " + error;
      claim.other_instance_running = true;
      return claim;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
}

}  // namespace tumblora::platform
