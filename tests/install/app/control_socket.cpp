/*
 * Answers one JSON request per Unix socket connection. The listener is set up in the caller's
 * thread, then a detached thread accepts connections and gives each its own thread, so a slow
 * command does not hold up the others. Page commands are passed to the main thread while the
 * connection's thread blocks on a future; process and snapshot requests are answered on the
 * connection's thread itself.
 */
#include "control_socket.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/engine.hpp"
#include "foundation/launch_args.hpp"
#include "foundation/records.hpp"
#include "lib/page_commands.hpp"
#include "support/json.hpp"
#include "support/main_thread.hpp"

namespace tumblora::e2e {

namespace {

// Reads byte by byte up to the newline, which is dropped. End of stream or a read error also ends
// the line and returns what has arrived so far.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void write_line(int fd, const Json& value) {
  const std::string text = dump_compact(value) + "\n";
  size_t written = 0;
  // A socket may accept only part of the text, so writing continues from the first unsent byte.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

Json invoke(const AppHandle& app, const std::string& name, const Json& args) {
  // Shared ownership keeps the promise alive for an answer that comes after the wait below has
  // given up.
  auto answer = std::make_shared<std::promise<CommandAnswer>>();
  auto answered = std::make_shared<std::once_flag>();
  Responder respond = [answer, answered](CommandAnswer result) {
    // Setting a promise twice throws, so only the first answer counts and later ones are dropped.
    std::call_once(*answered, [&] { answer->set_value(std::move(result)); });
  };
  auto future = answer->get_future();
  run_on_main([app, name, args, respond] {
    if (!handle_invoke(app, name, args, respond)) {
      respond(CommandAnswer::reject(command_not_found(name)));
    }
  });
  if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    return Json{{"resolved", false}, {"error", "no answer"}};
  }
  const CommandAnswer result = future.get();
  if (result.resolved) return Json{{"resolved", true}, {"value", result.value}};
  return Json{{"resolved", false}, {"error", result.error}};
}

void serve(AppHandle app, int listener) {
  while (true) {
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::thread([app, connection] {
      const auto request = parse_json_limited(read_line(connection));
      // Stays the reply when the line is not JSON, is not an object or names none of the three
      // requests.
      Json reply{{"error", "bad request"}};
      if (request && request->is_object() && request->contains("invoke")) {
        const Json args = request->value("args", Json::object());
        reply = invoke(app, request->at("invoke").get<std::string>(), args);
      } else if (request && request->is_object() && request->contains("process")) {
        std::error_code error;
        reply = Json{{"pid", ::getpid()},
                     {"exe", std::filesystem::read_symlink("/proc/self/exe", error).string()},
                     {"arguments", process_arguments()}};
      } else if (request && request->is_object() && request->contains("snapshot")) {
        reply = current_snapshot(*require_record<Engine>(app));
      }
      write_line(connection, reply);
      ::close(connection);
    }).detach();
  }
}

}  // namespace

void start_control_socket(const AppHandle& app, const std::filesystem::path& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte less than the array is copied; the zeroed structure supplies the terminator.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ::unlink(path.c_str());
  if (listener < 0 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 8) != 0) {
    std::perror("control socket");
    return;
  }
  std::thread(serve, app, listener).detach();
}

}  // namespace tumblora::e2e
