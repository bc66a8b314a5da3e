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
  platform::WindowConfig config;
  std::string title;
  bool visible = false;
};

class RecordingDesktop : public platform::Desktop {
 public:
  void emit_all(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  bool has_window(std::string_view label) override;
  bool create_window(const platform::WindowConfig& config) override;
  void set_window_title(std::string_view label, std::string_view title) override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  bool is_window_visible(std::string_view label) override;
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
  bool fail_creation_ = false;
  std::vector<std::string> clipboard_writes_;
  std::optional<std::string> clipboard_error_;
  std::vector<std::filesystem::path> revealed_files_;
};

}  // namespace tumblora::testing
