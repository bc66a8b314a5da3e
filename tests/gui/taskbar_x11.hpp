// A private X server for the engine window tests, with an optional window manager, and the test's
// own view of its windows: the test creates windows, reads their state and changes it as another
// client would.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tray_session.hpp"

namespace tumblora::testing {

class PrivateXServer {
 public:
  explicit PrivateXServer(const std::filesystem::path& scratch);
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":N", for $DISPLAY.
  const std::string& name() const { return name_; }
  pid_t server_pid() const { return server_->pid(); }

  // Starts openbox and waits until it has taken over the screen.
  bool start_window_manager();
  // Closes the test's connection and stops the window manager and the server.
  void shut_down();

  // A small window of the test's own, mapped.
  uint64_t create_window();
  void destroy_window(uint64_t window);
  uint64_t create_pixmap();
  // The first window, at any depth, whose WM_NAME is `title`.
  std::optional<uint64_t> find_window(const std::string& title);

  std::vector<std::string> state(uint64_t window);
  bool has_state(uint64_t window, const std::string& atom);
  // Writes the state property directly, as a client does for a window no window manager holds.
  void write_state(uint64_t window, const std::vector<std::string>& atoms);
  // Asks the window manager to add (true) or remove (false) up to two state atoms.
  void request_state(uint64_t window, bool add, const std::string& first,
                     const std::string& second = "");
  void write_pid(uint64_t window, pid_t pid);
  bool viewable(uint64_t window);
  // Whether a window manager holds the window (WM_STATE Normal or Iconic).
  bool managed(uint64_t window);
  // Writes WM_STATE Normal, as a window manager that has since gone would have left it.
  void write_normal_wm_state(uint64_t window);

 private:
  std::filesystem::path scratch_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> window_manager_;
  std::string name_;
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace tumblora::testing
