/*
 * Starts one engine process and hands it over to its two tasks. A launch claims the running flag
 * and a generation number, opens a loopback listener, and passes the port by command line and the
 * token by environment to the spawned program. The kill signal is stored under the engine lock,
 * then the watcher goes to the shared runtime and the connection task to the engine lane. A
 * failure before the process exists gives the claim back and shows the error state.
 */
#include "engine/engine_launch.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <variant>

#include "engine/engine_channels.hpp"
#include "engine/engine_connection.hpp"
#include "engine/engine_exit.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_lane.hpp"
#include "engine/engine_process.hpp"
#include "foundation/profile.hpp"
#include "support/file_descriptor.hpp"
#include "support/timings.hpp"

extern char** environ;

namespace tumblora {

namespace {

namespace fs = std::filesystem;
using asio::ip::tcp;

std::string system_error_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

fs::path engine_file(const fs::path& relative) {
  if (const auto& folder = engine_resource_folder()) return *folder / relative;
  return resource_path(relative);
}

bool path_exists(const fs::path& path) {
  // Follows symbolic links, and any failure, including a denied folder, counts as absent.
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// The inherited environment with the control token added (replacing any inherited one).
std::vector<std::string> engine_environment(const std::string& token) {
  // The equals sign belongs to the prefix, so a variable whose name merely starts the same way is
  // kept.
  static constexpr std::string_view kTokenName = "TUMBLORA_CONTROL_TOKEN=";
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (!text.starts_with(kTokenName)) environment.emplace_back(text);
  }
  environment.push_back(std::string(kTokenName) + token);
  return environment;
}

// An open listener on 127.0.0.1 with a fresh port, or the failure text.
std::variant<tcp::acceptor, std::string> open_listener(const asio::any_io_executor& lane) {
  boost::system::error_code error;
  const auto address = asio::ip::make_address("127.0.0.1", error);
  if (error) return "local bridge: could not resolve to any address";
  tcp::acceptor listener(lane);
  // Port 0 lets the system pick a free port, which start_engine reads back for the command line.
  const tcp::endpoint endpoint(address, 0);
  listener.open(endpoint.protocol(), error);
  // Each step runs only if the ones before it succeeded, so the error reported is the first one.
  if (!error) listener.bind(endpoint, error);
  if (!error) listener.listen(asio::socket_base::max_listen_connections, error);
  if (error) return "local bridge: " + error.message();
  // Asked here with an error code, so a failure becomes a text before start_engine asks again with
  // the throwing form.
  listener.local_endpoint(error);
  if (error) return error.message();
  return listener;
}

void launch_failed(Engine& engine, const std::string& text) {
  {
    std::lock_guard guard(engine.lock);
    // Gives the claim back so that a later start can launch. The lock ends with this block because
    // fail_engine takes it again.
    engine.running = false;
  }
  fail_engine(engine, kEngineStoppedText, "Could not start the engine: " + text);
}

}  // namespace

std::optional<fs::path>& engine_resource_folder() {
  static std::optional<fs::path> folder;
  return folder;
}

std::string make_control_token() {
  unsigned char bytes[32];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    // The call may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what is already filled.
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No secure random source: a launch without a secret token must not happen.
      std::abort();
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  token.reserve(64);
  for (unsigned char byte : bytes) {
    // High half first: the byte 0xA7 becomes "a7", so 32 bytes give 64 digits.
    token.push_back(kDigits[byte >> 4]);
    token.push_back(kDigits[byte & 0x0F]);
  }
  return token;
}

EngineProgram choose_engine_program() {
  // A value that is not valid UTF-8 is passed over as if unset, and the search goes on with the
  // packaged program.
  if (auto godot = environment_value("TUMBLORA_GODOT"); godot && valid_utf8(*godot)) {
    return {*godot, true};
  }
  if (const auto packaged = engine_file("engine/tumblora"); path_exists(packaged)) {
    // The packaged program runs without a pack argument; the other choices are told where the pack
    // is.
    return {packaged.string(), false};
  }
  if (const auto generic = engine_file("engine/godot"); path_exists(generic)) {
    return {generic.string(), true};
  }
  return {"godot", true};
}

std::vector<std::string> engine_arguments(bool with_pack, uint16_t port, const fs::path& profile) {
  std::vector<std::string> arguments;
  if (with_pack) {
    arguments.push_back("--main-pack");
    arguments.push_back(engine_file("engine/tumblora.pck").string());
  }
  // The engine's own options must stand before the "--"; what follows it is left for the project
  // to read. The window starts as one pixel, far off the screen.
  for (const char* fixed : {"--resolution", "1x1", "--position", "-10000,-10000", "--"}) {
    arguments.push_back(fixed);
  }
  arguments.push_back("--control-port=" + std::to_string(port));
  arguments.push_back("--content-index=" + (profile / "content" / "godot-index.json").string());
  if (environment_value("TUMBLORA_TEST") == "1") arguments.push_back("--no-persist");
  return arguments;
}

asio::awaitable<void> start_engine(EnginePtr engine) {
  uint64_t generation = 0;
  {
    // Check and claim happen under one lock, so of two callers arriving together one launches and
    // the other leaves with generation 0.
    std::lock_guard guard(engine->lock);
    // Once stopping has begun no engine may start: it could outlive the application.
    if (!engine->running && !engine->stopping.load()) {
      engine->running = true;
      generation = ++engine->launch_generation;
    }
  }
  if (generation == 0) co_return;
  publish_snapshot(*engine,
                   Json{{"error", nullptr}, {"errorDetail", nullptr}, {"status", "starting"}});

  // The launch's connection lives on the engine lane: its reader and writer never hop threads.
  const asio::any_io_executor lane = engine_lane().get_executor();
  // The listener opens before the process starts: its port goes on the command line, and an engine
  // that connects early waits in the listen queue until the connection task accepts it.
  auto listener = open_listener(lane);
  if (auto* failure = std::get_if<std::string>(&listener)) {
    launch_failed(*engine, *failure);
    co_return;
  }
  auto& acceptor = std::get<tcp::acceptor>(listener);
  const uint16_t port = acceptor.local_endpoint().port();
  std::string token = make_control_token();
  const EngineProgram choice = choose_engine_program();

  // Opened for appending, so earlier output and the shell's own lines stay. The descriptor is lent
  // to the spawn and closes when this launch routine ends.
  FileDescriptor log(::open((engine->profile_path / "godot.log").c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!log) {
    launch_failed(*engine, system_error_text(errno));
    co_return;
  }
  EngineSpawn spawn{choice.program, engine_arguments(choice.with_pack, port, engine->profile_path),
                    engine_environment(token), log.get()};
  auto spawned = spawn_engine_process(spawn);
  if (auto* failure = std::get_if<std::string>(&spawned)) {
    launch_failed(*engine, "could not launch " + choice.program + ": " + *failure);
    co_return;
  }
  auto process = std::get<std::shared_ptr<EngineProcess>>(std::move(spawned));

  auto signal = std::make_shared<KillSignal>(process);
  std::shared_ptr<KillSignal> replaced;
  {
    std::lock_guard guard(engine->lock);
    // A stop that began while this launch was under way may have found no signal to fire yet:
    // the stop flag is set before the stop looks, so either it finds this signal or this sees it.
    if (engine->stopping.load()) {
      // The signal is not stored in this case, but the watcher below still starts, so the killed
      // process is reaped and the running flag cleared.
      signal->fire();
    } else {
      // The signal of an earlier launch is kept aside and dropped after the lock is released.
      replaced = std::exchange(engine->kill_signal, std::move(signal));
      engine->engine_pid = process->pid();
    }
  }
  replaced.reset();
  signal.reset();
  Runtime::shared().spawn(engine_watch_task(std::move(process), engine));
  // The generation ties the accept time-out to this launch: if it fires after a newer launch has
  // begun, give_up_unconnected_launch sees another number and leaves that one alone.
  spawn_on_lane(engine_connection_task(std::move(acceptor), std::move(token), engine, generation,
                                       timings().engine_accept_limit));
}

}  // namespace tumblora
