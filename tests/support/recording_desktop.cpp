#include "support/recording_desktop.hpp"

namespace tumblora::testing {

void RecordingDesktop::emit_all(std::string_view event, const Json& payload) {
  std::lock_guard guard(lock_);
  events_.push_back({"*", std::string(event), payload});
}

void RecordingDesktop::emit_to(std::string_view label, std::string_view event,
                               const Json& payload) {
  std::lock_guard guard(lock_);
  events_.push_back({std::string(label), std::string(event), payload});
}

bool RecordingDesktop::has_window(std::string_view label) {
  std::lock_guard guard(lock_);
  return windows_.find(label) != windows_.end();
}

bool RecordingDesktop::create_window(const platform::WindowConfig& config) {
  std::lock_guard guard(lock_);
  window_calls_.push_back("create " + config.label);
  if (fail_creation_ || windows_.count(config.label)) return false;
  windows_[config.label] = RecordedWindow{config, config.title, config.visible};
  return true;
}

void RecordingDesktop::set_window_title(std::string_view label, std::string_view title) {
  std::lock_guard guard(lock_);
  window_calls_.push_back("title " + std::string(label));
  if (auto it = windows_.find(label); it != windows_.end()) it->second.title = title;
}

void RecordingDesktop::show_window(std::string_view label) {
  std::lock_guard guard(lock_);
  window_calls_.push_back("show " + std::string(label));
  if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = true;
}

void RecordingDesktop::hide_window(std::string_view label) {
  std::lock_guard guard(lock_);
  window_calls_.push_back("hide " + std::string(label));
  if (auto it = windows_.find(label); it != windows_.end()) it->second.visible = false;
}

bool RecordingDesktop::is_window_visible(std::string_view label) {
  std::lock_guard guard(lock_);
  auto it = windows_.find(label);
  return it != windows_.end() && it->second.visible;
}

std::vector<RecordedEvent> RecordingDesktop::events() const {
  std::lock_guard guard(lock_);
  return events_;
}

std::vector<RecordedEvent> RecordingDesktop::events_named(std::string_view event) const {
  std::lock_guard guard(lock_);
  std::vector<RecordedEvent> matching;
  for (const auto& recorded : events_) {
    if (recorded.event == event) matching.push_back(recorded);
  }
  return matching;
}

void RecordingDesktop::clear() {
  std::lock_guard guard(lock_);
  events_.clear();
  window_calls_.clear();
}

std::vector<std::string> RecordingDesktop::window_calls() const {
  std::lock_guard guard(lock_);
  return window_calls_;
}

std::optional<RecordedWindow> RecordingDesktop::window(std::string_view label) const {
  std::lock_guard guard(lock_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

void RecordingDesktop::fail_window_creation(bool fail) {
  std::lock_guard guard(lock_);
  fail_creation_ = fail;
}

std::optional<std::string> RecordingDesktop::write_clipboard_text(std::string_view text) {
  std::lock_guard guard(lock_);
  clipboard_writes_.emplace_back(text);
  return clipboard_error_;
}

void RecordingDesktop::reveal_file(const std::filesystem::path& file) {
  std::lock_guard guard(lock_);
  revealed_files_.push_back(file);
}

std::vector<std::string> RecordingDesktop::clipboard_writes() const {
  std::lock_guard guard(lock_);
  return clipboard_writes_;
}

void RecordingDesktop::fail_clipboard(std::optional<std::string> error) {
  std::lock_guard guard(lock_);
  clipboard_error_ = std::move(error);
}

std::vector<std::filesystem::path> RecordingDesktop::revealed_files() const {
  std::lock_guard guard(lock_);
  return revealed_files_;
}

}  // namespace tumblora::testing
