// The stand-in engine: behaves as the application expects its engine to behave, over the real
// control connection, so every path of the bridge runs against a real process. Its toys carry
// options, colour slots, presets and actions (toy_kits.hpp) that the option, colour, preset and
// action commands change (toy_parts.hpp). Tests steer its failure modes through environment
// variables of its own:
//
//   TUMBLORA_STANDIN_RECORD=path        append what it was started with (see record.hpp)
//   TUMBLORA_STANDIN_COMMANDS=path      append every line the application sends
//   TUMBLORA_STANDIN_SENT=path          append every line it sends after the hello
//   TUMBLORA_STANDIN_CONNECT=never      never connect; run until killed
//   TUMBLORA_STANDIN_CONNECT_AFTER=path  a FIFO: connect only once a line has been written to it
//   TUMBLORA_STANDIN_HELLO=mode         wrong-token, upper-token, none, not-json, wrong-event,
//                                       long (an over-long hello), endless (bytes without a line
//                                       feed), crlf (a valid hello ending in "\r\n")
//   TUMBLORA_STANDIN_SILENT=1           send nothing after the hello (quit still ends it)
//   TUMBLORA_STANDIN_IGNORE_QUIT=1      answer "quit" but keep running
//   TUMBLORA_STANDIN_EXIT=N             exit with code N ...
//   TUMBLORA_STANDIN_EXIT_AT=start|hello  ... right after starting (default) or after the hello
//   TUMBLORA_STANDIN_EXIT_ONCE=path     ... only while this marker file does not exist (made then)
//   TUMBLORA_STANDIN_WINDOW=1           open a small X11 window on $DISPLAY and announce its id
//   TUMBLORA_STANDIN_WINDOW_ID=text     announce this "windowId" text instead
//   TUMBLORA_STANDIN_TOYS=a,b           toy types on the desk at start
//   TUMBLORA_STANDIN_WAITING=a,b        toy types it holds without content
//   TUMBLORA_STANDIN_ON_EOF=linger      keep running after the application closes the connection
//   TUMBLORA_STANDIN_REGISTER_REPLY=json  members (a JSON object) added to each "register_content"
//                                       reply, e.g. {"ok":false} or a marker the test looks for
//   TUMBLORA_STANDIN_REMOVALS=path      append one line per "remove": the toy's type and whether
//                                       its model file existed then (see removal_log.hpp)
//   TUMBLORA_STANDIN_REFUSE=a,b         answer these command kinds {"ok": false} and change nothing
//   TUMBLORA_STANDIN_INJECT=path        a FIFO: each line written to it is sent to the application
//                                       as is, after the hello (see inject.hpp)
//
// Besides the engine's commands it answers "standin_emit" {"messages": [...]} by sending those
// messages, and "standin_raw" {"parts": [{"text", "repeat"} | {"hex"}]} by sending those bytes.
// It never prints the control token.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desk.hpp"
#include "inject.hpp"
#include "record.hpp"
#include "removal_log.hpp"
#include "window.hpp"

namespace {

using tumblora::Json;
using namespace tumblora::standin;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) items.push_back(text.substr(start, end - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Ends the process at once: no exit handlers, so nothing but the chosen code is reported.
[[noreturn]] void finish(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

[[noreturn]] void wait_until_killed() {
  for (;;) ::pause();
}

// Blocks until a writer has opened the FIFO and written a line (or closed it).
void wait_for_go(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte = 0;
  ssize_t got;
  while (((got = ::read(fd, &byte, 1)) == 1 && byte != '\n') || (got < 0 && errno == EINTR)) {
  }
  ::close(fd);
}

void maybe_exit(const char* moment) {
  const std::string code = env("TUMBLORA_STANDIN_EXIT");
  if (code.empty()) return;
  const std::string at = env("TUMBLORA_STANDIN_EXIT_AT");
  if ((at.empty() ? std::string("start") : at) != moment) return;
  if (const std::string marker = env("TUMBLORA_STANDIN_EXIT_ONCE"); !marker.empty()) {
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;  // the marker exists: this start runs normally
    ::close(fd);
  }
  std::printf("tumblora stand-in engine: exiting with code %s\n", code.c_str());
  finish(std::atoi(code.c_str()));
}

std::string option_text(int argc, char** argv, std::string_view option) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument(argv[i]);
    if (argument.starts_with(option)) return std::string(argument.substr(option.size()));
  }
  return "";
}

std::optional<uint16_t> control_port(int argc, char** argv) {
  constexpr std::string_view kOption = "--control-port=";
  for (int i = 1; i < argc; ++i) {
    std::string_view argument(argv[i]);
    if (argument.starts_with(kOption)) {
      const int port = std::atoi(argument.substr(kOption.size()).data());
      if (port > 0 && port < 65536) return static_cast<uint16_t>(port);
    }
  }
  return std::nullopt;
}

int connect_to(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}

  // False when the application has gone. Whole messages from two threads never interleave.
  bool send(std::string_view bytes) {
    std::lock_guard guard(send_lock_);
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // The next line without its line feed; nothing at the end of the stream.
  std::optional<std::string> read_line() {
    for (;;) {
      if (const size_t feed = pending_.find('\n'); feed != std::string::npos) {
        std::string line = pending_.substr(0, feed);
        pending_.erase(0, feed + 1);
        return line;
      }
      char chunk[65536];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      pending_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
  std::string pending_;
  std::mutex send_lock_;
};

std::string hello_line(const std::string& mode, std::string token, const Json& window_id) {
  if (mode == "not-json") return "hello\n";
  if (mode == "wrong-token" && !token.empty()) token.back() = token.back() == '0' ? '1' : '0';
  if (mode == "upper-token") {
    for (char& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  Json hello{{"event", mode == "wrong-event" ? "Hello" : "hello"}, {"token", token}};
  if (!window_id.is_null()) hello["windowId"] = window_id;
  if (mode == "long") hello["pad"] = std::string(262'145, 'x');
  return tumblora::dump_compact(hello) + (mode == "crlf" ? "\r\n" : "\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::string path = env("TUMBLORA_STANDIN_RECORD"); !path.empty()) {
    record_start(path, argc, argv);
  }
  std::printf("tumblora stand-in engine: started\n");
  std::fflush(stdout);
  maybe_exit("start");
  if (env("TUMBLORA_STANDIN_CONNECT") == "never") wait_until_killed();

  const auto port = control_port(argc, argv);
  if (!port) {
    std::fprintf(stderr, "tumblora stand-in engine: no --control-port given\n");
    finish(2);
  }
  Json window_id;
  if (env("TUMBLORA_STANDIN_WINDOW") == "1") {
    if (auto window = open_engine_window()) window_id = std::to_string(*window);
  }
  if (const char* announced = std::getenv("TUMBLORA_STANDIN_WINDOW_ID")) window_id = announced;

  if (const std::string path = env("TUMBLORA_STANDIN_CONNECT_AFTER"); !path.empty()) {
    wait_for_go(path);
  }
  const int fd = connect_to(*port);
  if (fd < 0) {
    std::fprintf(stderr, "tumblora stand-in engine: could not connect: %s\n", std::strerror(errno));
    finish(2);
  }
  std::fprintf(stderr, "tumblora stand-in engine: connected\n");
  std::fflush(stderr);
  Connection connection(fd);

  const std::string hello_mode = env("TUMBLORA_STANDIN_HELLO");
  if (hello_mode == "endless") {
    const std::string bytes(65536, 'x');
    while (connection.send(bytes)) {
    }
    wait_until_killed();
  }
  if (hello_mode != "none") {
    connection.send(hello_line(hello_mode, env("TUMBLORA_CONTROL_TOKEN"), window_id));
  }
  maybe_exit("hello");
  if (const std::string path = env("TUMBLORA_STANDIN_INJECT"); !path.empty()) {
    start_injection(path, [&connection](std::string_view line) { return connection.send(line); });
  }

  const bool silent = env("TUMBLORA_STANDIN_SILENT") == "1";
  const bool ignore_quit = env("TUMBLORA_STANDIN_IGNORE_QUIT") == "1";
  const std::string commands_path = env("TUMBLORA_STANDIN_COMMANDS");
  const std::string sent_path = env("TUMBLORA_STANDIN_SENT");
  const std::string content_index = option_text(argc, argv, "--content-index=");
  Desk desk(ToyKits(content_index), split_list(env("TUMBLORA_STANDIN_TOYS")),
            split_list(env("TUMBLORA_STANDIN_WAITING")));
  if (const std::string members = env("TUMBLORA_STANDIN_REGISTER_REPLY"); !members.empty()) {
    desk.set_register_reply(tumblora::parse_json_limited(members).value_or(Json()));
  }
  std::optional<RemovalLog> removals;
  if (const std::string path = env("TUMBLORA_STANDIN_REMOVALS"); !path.empty()) {
    removals.emplace(path, content_index);
  }
  const std::vector<std::string> refused = split_list(env("TUMBLORA_STANDIN_REFUSE"));

  while (auto line = connection.read_line()) {
    if (!commands_path.empty()) record_command(commands_path, *line);
    const Json command = tumblora::parse_json_limited(*line).value_or(Json());
    if (removals) removals->note(command, desk.state());
    Outgoing out;
    const auto refuse = [&](const char* error) {
      Json refusal{{"error", error}, {"event", "reply"}, {"ok", false}};
      refusal["requestId"] = tumblora::member_or_null(command, "requestId");
      out.lines = {line_of(refusal)};
    };
    const Json& kind = tumblora::member_or_null(command, "kind");
    if (kind.is_string() &&
        std::find(refused.begin(), refused.end(), kind.get<std::string>()) != refused.end()) {
      refuse("Refused.");
    } else {
      try {
        out = desk.handle(command);
      } catch (const std::exception&) {
        refuse("Invalid command.");
      }
    }
    if (!silent) {
      for (const auto& outgoing : out.lines) {
        if (!connection.send(outgoing)) break;
        if (!sent_path.empty()) record_sent(sent_path, outgoing);
      }
    }
    if (out.quit && !ignore_quit) {
      std::printf("tumblora stand-in engine: quitting\n");
      finish(0);
    }
  }
  if (env("TUMBLORA_STANDIN_ON_EOF") == "linger") wait_until_killed();
  std::printf("tumblora stand-in engine: connection closed\n");
  finish(0);
}
