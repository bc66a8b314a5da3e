// A private desktop session for tests of the tray, the global shortcut and single instance: an X
// server and a session bus of its own, a small StatusNotifierWatcher standing in for the panel,
// and the application itself started as a child process (this test program again, in its
// application mode) with the stand-in engine.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/json.hpp"
#include "support/temp_profile.hpp"

namespace tumblora::testing {

using namespace std::chrono_literals;

// Polls until the condition holds; false when it never did within the limit.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s);

// A child process this test started; stopped (only it, by its id) when it goes.
class ChildProcess {
 public:
  // With `own_group` the child leads a process group of its own, as a terminal's job does.
  ChildProcess(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const std::filesystem::path& output,
               std::optional<int> fd3 = std::nullopt, bool own_group = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code (128 + signal for a signal), or nothing when it has not ended within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = 30s);
  bool running();
  std::string output() const;  // standard output and error together

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path output_;
};

// One item of the tray menu as a panel reads it over the bus.
struct MenuEntry {
  int32_t id = 0;
  std::string label;
  std::string type;
  bool enabled = true;
  Json shortcut;  // array of arrays of key names, null when absent
};

class TraySession {
 public:
  TraySession();
  ~TraySession();

  const std::string& display() const { return display_; }
  const std::filesystem::path& scratch() const { return scratch_.path(); }
  std::filesystem::path profile() const { return data_home_.path() / "Tumblora"; }
  std::string engine_log() const;

  // The panel's watcher: takes the well-known name and records the items that register.
  void start_watcher();
  std::vector<std::string> registered_items() const;

  // The application, started with these arguments after the program name.
  std::unique_ptr<ChildProcess> start_app(
      const std::vector<std::string>& arguments,
      const std::map<std::string, std::string>& extra_environment = {});

  // The item bus name the application with this process id registered, once it has.
  std::optional<std::string> wait_for_item(pid_t pid);

  // Lines the stand-in engine received, parsed; only those whose "kind" is `kind`.
  std::vector<Json> engine_commands(const std::string& kind) const;
  // Every value of the snapshot's state.hidden the application has held, in order.
  std::vector<bool> hidden_states() const;
  // Waits until the engine is connected and has been asked for its state: set-up has finished.
  bool wait_until_engine_ready();

  // Whether the process shows a window titled "Tumblora" (the main window).
  bool main_window_visible(pid_t pid);
  // Presses keys on the session's display, as xdotool names them ("ctrl+alt+h").
  void press_keys(const std::string& keys);

  // A method call on the session bus; null (with a test failure) when it fails.
  GVariant* call(const std::string& bus_name, const std::string& path,
                 const std::string& interface_name, const std::string& method, GVariant* parameters,
                 const char* reply_type);
  GVariant* item_property(const std::string& bus_name, const std::string& property);
  std::vector<MenuEntry> menu(const std::string& bus_name);
  void click_menu_item(const std::string& bus_name, int32_t id);

  std::vector<std::string> environment(const std::map<std::string, std::string>& extra) const;

 private:
  static void on_watcher_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar*, GVariant*, GDBusMethodInvocation*, gpointer);

  TempFolder scratch_;
  TempFolder runtime_;
  TempFolder data_home_;
  TempFolder config_home_;
  std::unique_ptr<ChildProcess> x_server_;
  std::unique_ptr<ChildProcess> bus_;
  std::string display_;
  std::string bus_address_;
  GDBusConnection* caller_ = nullptr;

  // The watcher runs its own main context on a thread of its own.
  GMainContext* watcher_context_ = nullptr;
  GMainLoop* watcher_loop_ = nullptr;
  std::thread watcher_thread_;
  mutable std::mutex watcher_lock_;
  std::vector<std::string> registered_;
};

}  // namespace tumblora::testing
