/*
 * Runs the real application against a private X server and a private session bus, and lets a test
 * drive it from outside. The session starts both servers, waits for each to announce its address,
 * then opens its own bus connection. start_app launches this same test program again with a
 * variable that makes a static initializer run the application instead of the tests. The two
 * processes share no memory: the test learns what happened from files in the scratch folder, from
 * D-Bus calls and from xdotool. start_watcher has to come before anything that waits for a tray
 * item, because it collects the registrations.
 */
#include "tray_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "engine/engine.hpp"
#include "foundation/profile.hpp"
#include "foundation/records.hpp"
#include "gui_support.hpp"
#include "lib/second_instance.hpp"
#include "lib/setup_app.hpp"
#include "lib/startup.hpp"
#include "platform/gtk_host.hpp"
#include "platform/gtk_shortcut.hpp"
#include "platform/gtk_tray.hpp"

// POSIX leaves this declaration to the program. environment() copies the inherited variables from
// it.
extern char** environ;

namespace tumblora::testing {

namespace fs = std::filesystem;

namespace {

// Only the presence of this variable counts, not its value.
constexpr const char* kAppMode = "TUMBLORA_TRAY_TEST_APP";
// Path of the file that record_hidden_states appends to and hidden_states reads. Without it
// nothing is recorded.
constexpr const char* kStatesFile = "TUMBLORA_TRAY_TEST_STATES";

// --- the application, as a child of the test --------------------------------------------------

// Writes each new value of the snapshot's state.hidden, so the test can tell when the engine's
// report of a change has arrived.
void record_hidden_states(const AppHandle& app) {
  // The path is copied into the thread below, so the thread does not depend on the environment
  // afterwards.
  const char* path = std::getenv(kStatesFile);
  if (!path) return;
  std::thread([engine = require_record<Engine>(app), path = std::string(path)] {
    std::optional<bool> last;
    for (;;) {
      const Json snapshot = current_snapshot(*engine);
      const Json& hidden = member_or_null(member_or_null(snapshot, "state"), "hidden");
      // An empty last differs from both booleans, so the first known value is written too. A
      // snapshot without a boolean is skipped and leaves last as it was.
      if (hidden.is_boolean() && hidden.get<bool>() != last) {
        last = hidden.get<bool>();
        // Appending keeps what an earlier application of the same session wrote, since start_app
        // gives them all the same file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        const std::string line = *last ? "true\n" : "false\n";
        if (fd >= 0) {
          [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
          ::close(fd);
        }
      }
      // Polling sees a value only if it lasts until the next look, so two changes within about 5
      // ms can leave no line.
      std::this_thread::sleep_for(5ms);
    }
  }).detach();
}

// Assembles the program from its normal startup parts with the real GTK tray and shortcut
// services. The test's own page files are used, and links are not handed to the system.
int run_application() {
  StartupParts parts;
  parts.page_files = test_page_files();
  parts.build_context = [](PageFileTable files) { return build_context(std::move(files)); };
  parts.build_app = [](const std::shared_ptr<const Context>& context) {
    platform::HostSettings settings;
    settings.context = context;
    settings.website_data_folder = [] { return profile_dir() / "webview"; };
    settings.open_links_with_system = false;
    return platform::make_gtk_host(std::move(settings));
  };
  parts.setup = [](const AppHandle& app) {
    // The services are registered before setup_app because building the tray and the shortcut
    // looks them up and reports an error if they are absent. The recorder comes last because it
    // requires the Engine record.
    app.manage(platform::make_gtk_tray_service());
    app.manage(platform::make_gtk_shortcut_service());
    setup_app(app);
    record_hidden_states(app);
  };
  return start_application(with_single_instance(std::move(parts)));
}

// Initializing this constant runs before main, so a process started by start_app becomes the
// application and never reaches the tests. In an ordinary test run the variable is unset and the
// value is just 0.
[[maybe_unused]] const int application_mode = [] {
  if (!std::getenv(kAppMode)) return 0;
  const int code = run_application();
  // _Exit does not run static destructors or exit handlers and need not flush streams, so buffered
  // output is flushed first. It also ends the detached recorder thread.
  std::fflush(nullptr);
  std::_Exit(code);
}();

// --- processes --------------------------------------------------------------------------------

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Reads one line from the descriptor within the limit.
std::string read_line(int fd, std::chrono::milliseconds limit) {
  // On timeout, end of file or error the result is whatever arrived so far, possibly nothing, and
  // callers treat an empty line as failure. Bytes after the first newline are dropped.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (line.find('\n') == std::string::npos) {
    // The remaining time is worked out again for each poll, so output that trickles in cannot
    // stretch the total limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  if (const size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
  return line;
}

// Starts a program that writes one line to descriptor 3 once it is ready, and gives that line.
std::unique_ptr<ChildProcess> start_announcing(const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& environment,
                                               const fs::path& output, std::string& line) {
  // Both ends are close-on-exec, so the child inherits just the copy that is moved to descriptor
  // 3.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Keep the writing end clear of descriptor 3 so that moving it there clears close-on-exec.
  const int write_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
  ::close(ends[1]);
  auto child = std::make_unique<ChildProcess>(arguments, environment, output, write_end);
  ::close(write_end);
  // This process has closed its writing ends by now, so a child that exits without a word gives
  // end of file at once instead of using up the 30 seconds.
  line = read_line(ends[0], 30s);
  ::close(ends[0]);
  return child;
}

// A line the parser rejects becomes a null value, which lets engine_commands pass over it.
Json parse_line(const std::string& line) {
  auto value = parse_json_limited(line);
  return value ? *value : Json();
}

}  // namespace

// Checks the condition before the clock, so it is tried at least once even with a limit of zero,
// and a success found just after the deadline still counts. The condition is called again after
// each 10 ms pause, so it must bear repetition.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Starts the program, searched for in PATH, with exactly the given environment. Both output
// streams are appended to one file, so a reused path also holds the text of earlier runs. The
// argument list must not be empty, since its first entry names the program.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const fs::path& output,
                           std::optional<int> fd3, bool own_group)
    : output_(output) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new process group whose number is its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  // The actions run in the order they are added, so descriptor 2 has to be copied after 1 points
  // at the file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Duplicating onto a different number clears close-on-exec, so descriptor 3 survives into the
  // new program. The source must therefore not be 3 itself.
  if (fd3) posix_spawn_file_actions_adddup2(&actions, *fd3, 3);
  // Copies are made because the spawn call takes pointers to writable text and the parameters are
  // const.
  std::vector<std::string> argv_text = arguments;
  std::vector<std::string> env_text = environment;
  auto argv = pointers(argv_text);
  auto env = pointers(env_text);
  const int result = ::posix_spawnp(&pid_, arguments.front().c_str(), &actions, &attributes,
                                    argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Throwing from the constructor means the destructor does not run, so no signal is ever sent to
  // a pid that was not set.
  if (result != 0) throw std::runtime_error("cannot start " + arguments.front());
}

ChildProcess::~ChildProcess() {
  // A stored status means the child has been reaped. Its pid may belong to another process by
  // then, so it must not be signalled.
  if (status_) return;
  ::kill(pid_, SIGTERM);
  // The child gets five seconds to end by itself before it is killed, and the second wait reaps
  // it.
  if (!wait_exit(5s)) {
    ::kill(pid_, SIGKILL);
    wait_exit(30s);
  }
}

// Gives the exit code, or nothing if the child is still running at the limit. A child can be
// reaped just once, so the status is stored and later calls return it again.
std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds limit) {
  wait_for(
      [&] {
        if (status_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          // Death by signal is reported as 128 plus its number, as shells do: SIGTERM, 15, gives
          // 143.
          status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_.has_value();
      },
      limit);
  return status_;
}

// A zero limit still makes one check, which also reaps a child that has just ended.
bool ChildProcess::running() {
  return !wait_exit(0ms);
}

std::string ChildProcess::output() const {
  return read_text(output_);
}

// --- the session ------------------------------------------------------------------------------

TraySession::TraySession() {
  // The XDG rules want the runtime folder open to its owner alone, and this sets exactly mode
  // 0700.
  fs::permissions(runtime_.path(), fs::perms::owner_all);
  std::string display_number;
  // With -displayfd the server picks a free display number itself and writes it once it accepts
  // clients, so parallel sessions do not collide. At this point display_ and bus_address_ are
  // empty, so environment() leaves both variables out.
  x_server_ = start_announcing(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      environment({}), scratch() / "xvfb.log", display_number);
  if (display_number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + display_number;
  bus_ =
      start_announcing({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
                       environment({}), scratch() / "dbus.log", bus_address_);
  if (bus_address_.empty()) throw std::runtime_error("dbus-daemon did not start");
  GError* error = nullptr;
  // This connection belongs to the test, separate from the application's, so calls over it reach
  // the application as those of another bus client.
  caller_ = g_dbus_connection_new_for_address_sync(
      bus_address_.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!caller_) throw std::runtime_error(std::string("bus: ") + error->message);
}

TraySession::~TraySession() {
  if (watcher_loop_) {
    // The thread must be joined before the loop and context are released, because it still uses
    // both after the loop has quit. It also holds a pointer to this session.
    g_main_loop_quit(watcher_loop_);
    watcher_thread_.join();
    g_main_loop_unref(watcher_loop_);
    g_main_context_unref(watcher_context_);
  }
  if (caller_) {
    // The bus process is a member and is stopped after this body, so the connection is closed
    // while its bus still exists.
    g_dbus_connection_close_sync(caller_, nullptr, nullptr);
    g_object_unref(caller_);
  }
}

// Builds a child's environment from the inherited one, with everything removed that could lead it
// to the user's own display, bus or folders. Values in extra replace the session's, and an empty
// value leaves the variable out altogether, so {"DISPLAY", ""} starts a program without a display.
std::vector<std::string> TraySession::environment(
    const std::map<std::string, std::string>& extra) const {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS" ||
        name == "GDK_BACKEND" || name == "NO_AT_BRIDGE" || name.rfind("XDG_", 0) == 0 ||
        name.rfind("TUMBLORA_", 0) == 0) {
      continue;
    }
    result.push_back(text);
  }
  std::map<std::string, std::string> own = {
      {"DISPLAY", display_},
      {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
      {"GDK_BACKEND", "x11"},
      // No accessibility bus: it would start helper processes on the private session bus.
      {"NO_AT_BRIDGE", "1"},
      {"XDG_RUNTIME_DIR", runtime_.path().string()},
      {"XDG_DATA_HOME", data_home_.path().string()},
      {"XDG_CONFIG_HOME", config_home_.path().string()},
  };
  for (const auto& [name, value] : extra) own[name] = value;
  for (const auto& [name, value] : own) {
    if (!value.empty()) result.push_back(name + "=" + value);
  }
  return result;
}

std::string TraySession::engine_log() const {
  return read_text(profile() / "godot.log");
}

// Plays the part of the desktop's status notifier watcher on the private bus, in a thread with its
// own main loop so that it answers while the test is blocked. It returns once the name has been
// requested or a step has failed, and a failure is reported as a test failure.
void TraySession::start_watcher() {
  watcher_context_ = g_main_context_new();
  watcher_loop_ = g_main_loop_new(watcher_context_, FALSE);
  std::mutex ready_lock;
  std::condition_variable ready_signal;
  bool ready = false;
  std::string problem;
  watcher_thread_ = std::thread([&] {
    // GDBus delivers calls on an object to the context that was the thread's default when the
    // object was registered. Without this push they would go to the global context, which this
    // loop does not run.
    g_main_context_push_thread_default(watcher_context_);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        bus_address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
        "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
        "<property name='ProtocolVersion' type='i' access='read'/>"
        "</interface></node>",
        nullptr);
    // The table is static because the registration keeps using it after this block has ended.
    static const GDBusInterfaceVTable vtable = {
        &TraySession::on_watcher_call, nullptr, nullptr, {}};
    if (connection &&
        g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                          &vtable, this, nullptr, &error)) {
      // The name is requested after the object is registered, so a client that sees the name
      // appear finds the object already there.
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
      if (reply) g_variant_unref(reply);
    }
    {
      std::lock_guard guard(ready_lock);
      if (error) problem = error->message;
      ready = true;
    }
    ready_signal.notify_all();
    g_main_loop_run(watcher_loop_);
    g_dbus_node_info_unref(node);
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_context_pop_thread_default(watcher_context_);
  });
  std::unique_lock guard(ready_lock);
  // The flag guards against a wakeup without cause and against the thread being ready before this
  // wait begins.
  ready_signal.wait(guard, [&] { return ready; });
  ASSERT_TRUE(problem.empty()) << problem;
}

// Runs on the watcher's thread, while the test reads the list from its own, hence the lock. The
// service text is borrowed from the parameters and is copied into the list.
void TraySession::on_watcher_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<TraySession*>(data);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    std::lock_guard guard(self->watcher_lock_);
    self->registered_.emplace_back(service);
  }
  // Both methods are answered with an empty reply; a caller left without one would wait until its
  // call timed out.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Returns a copy made under the lock, so the caller can walk it while new items arrive.
std::vector<std::string> TraySession::registered_items() const {
  std::lock_guard guard(watcher_lock_);
  return registered_;
}

std::unique_ptr<ChildProcess> TraySession::start_app(
    const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& extra_environment) {
  // Every application started in a session gets the same states and commands files, so their
  // contents add up across starts. Entries in extra_environment override these defaults.
  std::map<std::string, std::string> extra = {
      {kAppMode, "1"},
      {kStatesFile, (scratch() / "hidden-states.txt").string()},
      {"TUMBLORA_GODOT", TUMBLORA_TEST_ENGINE},
      {"TUMBLORA_TEST", "1"},
      {"TUMBLORA_STANDIN_COMMANDS", (scratch() / "engine-commands.txt").string()},
  };
  for (const auto& [name, value] : extra_environment) extra[name] = value;
  // The link is resolved here, in the test, so the child gets the real path of this program.
  std::vector<std::string> argv = {fs::read_symlink("/proc/self/exe").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  static int started = 0;
  // Output files are opened for appending, so the counter gives each start a log of its own.
  return std::make_unique<ChildProcess>(argv, environment(extra),
                                        scratch() / ("app-" + std::to_string(++started) + ".log"));
}

std::optional<std::string> TraySession::wait_for_item(pid_t pid) {
  // The closing dash keeps pid 12 from matching an item of pid 123. If one process has registered
  // several times, the latest registration is returned.
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-";
  std::optional<std::string> found;
  wait_for([&] {
    for (const auto& item : registered_items()) {
      if (item.rfind(prefix, 0) == 0) found = item;
    }
    return found.has_value();
  });
  return found;
}

// Reads the whole file again on each call and returns the commands of one kind in the order
// written, so it can be polled with wait_for.
std::vector<Json> TraySession::engine_commands(const std::string& kind) const {
  std::vector<Json> result;
  std::istringstream lines(read_text(scratch() / "engine-commands.txt"));
  for (std::string line; std::getline(lines, line);) {
    Json command = parse_line(line);
    if (member_or_null(command, "kind") == kind) result.push_back(std::move(command));
  }
  return result;
}

std::vector<bool> TraySession::hidden_states() const {
  std::vector<bool> result;
  std::istringstream lines(read_text(scratch() / "hidden-states.txt"));
  for (std::string line; std::getline(lines, line);) result.push_back(line == "true");
  return result;
}

// The engine counts as ready once a "state" command shows up in its commands file.
bool TraySession::wait_until_engine_ready() {
  return wait_for([&] { return !engine_commands("state").empty(); });
}

bool TraySession::main_window_visible(pid_t pid) {
  auto search = ChildProcess(
      {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^Tumblora$"},
      environment({}), scratch() / "xdotool-search.log");
  // The program must have ended before its output is read, otherwise the list of windows could be
  // incomplete.
  const auto code = search.wait_exit();
  const std::string found = read_text(scratch() / "xdotool-search.log");
  // Output is appended, so window ids left from an earlier search would make a hidden window look
  // visible.
  fs::remove(scratch() / "xdotool-search.log");
  // A found window is printed as a number, so a digit is required besides the successful exit.
  return code == 0 && found.find_first_of("0123456789") != std::string::npos;
}

// Keys are sent to the display rather than to one window, so a global key grab sees them as it
// would real typing.
void TraySession::press_keys(const std::string& keys) {
  ChildProcess press({"xdotool", "key", keys}, environment({}), scratch() / "xdotool-key.log");
  EXPECT_EQ(press.wait_exit(), 0) << press.output();
}

// On success the caller owns the reply and must unref it. On failure the test is marked as failed
// and null is returned, so callers only need to stop. A null reply_type accepts a reply of any
// type.
GVariant* TraySession::call(const std::string& bus_name, const std::string& path,
                            const std::string& interface_name, const std::string& method,
                            GVariant* parameters, const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(caller_, bus_name.c_str(), path.c_str(),
                                                interface_name.c_str(), method.c_str(), parameters,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  if (!reply) {
    ADD_FAILURE() << method << ": " << error->message;
    g_clear_error(&error);
  }
  return reply;
}

// The value arrives boxed in a variant. Unpacking takes a reference of its own, so it outlives the
// reply, and the caller must unref it.
GVariant* TraySession::item_property(const std::string& bus_name, const std::string& property) {
  GVariant* reply =
      call(bus_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", "org.kde.StatusNotifierItem", property.c_str()), "(v)");
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

std::vector<MenuEntry> TraySession::menu(const std::string& bus_name) {
  std::vector<MenuEntry> entries;
  GVariant* reply =
      call(bus_name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  if (!reply) return entries;
  // The reply is a revision followed by the root, which is an id, its properties and its children.
  // Child 1 of the reply is thus the root, and child 2 of that is the list of top-level items.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Each child is wrapped in a variant and must be unboxed before its fields can be read. Deeper
    // levels are not followed.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
    GVariantDict dict;
    g_variant_dict_init(&dict, properties);
    const gchar* text = nullptr;
    // The menu protocol lets an item omit properties that have their default value, so a missing
    // one leaves the entry's field as it was. The text is borrowed and is copied here before the
    // properties are released.
    if (g_variant_dict_lookup(&dict, "label", "&s", &text)) entry.label = text;
    if (g_variant_dict_lookup(&dict, "type", "&s", &text)) entry.type = text;
    gboolean enabled = TRUE;
    if (g_variant_dict_lookup(&dict, "enabled", "b", &enabled)) entry.enabled = enabled;
    // A shortcut is a list of combinations, each a list of key names, so Ctrl+Alt+H becomes
    // [["Control","Alt","h"]].
    if (GVariant* shortcut =
            g_variant_dict_lookup_value(&dict, "shortcut", G_VARIANT_TYPE("aas"))) {
      entry.shortcut = Json::array();
      for (gsize c = 0; c < g_variant_n_children(shortcut); ++c) {
        GVariant* keys = g_variant_get_child_value(shortcut, c);
        Json combination = Json::array();
        for (gsize k = 0; k < g_variant_n_children(keys); ++k) {
          const gchar* key = nullptr;
          g_variant_get_child(keys, k, "&s", &key);
          combination.push_back(key);
        }
        entry.shortcut.push_back(std::move(combination));
        g_variant_unref(keys);
      }
      g_variant_unref(shortcut);
    }
    g_variant_dict_clear(&dict);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
    entries.push_back(std::move(entry));
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

// Sends the event a panel sends when the user picks an item. The id is one that menu() returned
// for the same bus name.
void TraySession::click_menu_item(const std::string& bus_name, int32_t id) {
  GVariant* reply =
      call(bus_name, "/MenuBar", "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace tumblora::testing
