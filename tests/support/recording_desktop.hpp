// A desktop that records every emitted event and keeps a model of its windows, for tests of the
// core.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace tumblora::testing {

struct RecordedEvent {
  std::string target;  // "*" for every window, else the window's label
  std::string event;
  Json payload;
};

struct RecordedWindow {
  WindowConfig config;
  std::string title;
  bool visible = false;
  // Size and position in physical pixels, as last set (the size from the configuration until
  // then, the position unknown).
  int32_t width = 0, height = 0;
  std::optional<int32_t> x, y;
};

class RecordingDesktop : public platform::Desktop {
 public:
  void emit_all(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  bool has_window(std::string_view label) override;
  bool create_window(const WindowConfig& config) override;
  void set_window_title(std::string_view label, std::string_view title) override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  bool is_window_visible(std::string_view label) override;
  void set_window_event_handler(std::string_view label,
                                platform::WindowEventHandler handler) override;
  void set_window_size(std::string_view label, int32_t width, int32_t height) override;
  void set_window_position(std::string_view label, int32_t x, int32_t y) override;
  std::optional<std::vector<platform::MonitorInfo>> monitors() override;
  void exit(int code) override;
  void set_exit_request_handler(platform::ExitRequestHandler handler) override;
  std::optional<std::string> write_clipboard_text(std::string_view text) override;
  void reveal_file(const std::filesystem::path& file) override;

  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(std::string_view event) const;
  void clear();

  // Window calls in order, as "operation label" (for example "show main").
  std::vector<std::string> window_calls() const;
  std::optional<RecordedWindow> window(std::string_view label) const;
  // Makes create_window fail from now on, as a window that cannot be built.
  void fail_window_creation(bool fail);

  // Delivers a window event as the system would, to the window's handler (run on the caller's
  // thread, with no lock held). A close request without a handler, or one the handler does not
  // refuse, removes the window. Gives whether the window still exists afterwards.
  bool fire_window_event(std::string_view label, platform::WindowEvent event);
  bool has_window_event_handler(std::string_view label) const;
  // The exit codes asked for, in order.
  std::vector<int> exit_requests() const;
  // Makes the request the system makes when the last window has closed; gives whether the exit
  // goes on (false without a handler).
  bool request_exit_without_code();
  // What monitors() answers from now on; one 1920 by 1080 monitor at scale 1 until set.
  void set_monitors(std::optional<std::vector<platform::MonitorInfo>> monitors);

  // Every text written to the clipboard, in order (refused writes included).
  std::vector<std::string> clipboard_writes() const;
  // Makes write_clipboard_text refuse with this text from now on (nullopt: accept again).
  void fail_clipboard(std::optional<std::string> error);
  // Every file asked to be revealed, in order.
  std::vector<std::filesystem::path> revealed_files() const;

 private:
  mutable std::mutex lock_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> window_calls_;
  std::map<std::string, RecordedWindow, std::less<>> windows_;
  std::map<std::string, platform::WindowEventHandler, std::less<>> window_handlers_;
  std::vector<int> exit_requests_;
  platform::ExitRequestHandler exit_request_handler_;
  std::optional<std::vector<platform::MonitorInfo>> monitors_ =
      std::vector<platform::MonitorInfo>{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0}};
  bool fail_creation_ = false;
  std::vector<std::string> clipboard_writes_;
  std::optional<std::string> clipboard_error_;
  std::vector<std::filesystem::path> revealed_files_;
};

}  // namespace tumblora::testing
