/*
 * Stands in for the desktop in memory: calls change a map of windows and are written down, and
 * nothing appears on screen. Code under test uses the window, event, clipboard and exit methods,
 * while tests read the records and play the user by firing window events or exit requests. Every
 * method takes the same lock, so both sides may run on different threads. Readers hand out copies,
 * and handlers are called with the lock released because they may call back into this object.
 */
#include "support/recording_desktop.hpp"

namespace tumblora::testing {

void RecordingDesktop::emit_all(std::string_view event, const Json& payload) {
  std::lock_guard guard(lock_);
  // The label "*" marks an event sent to all windows, which keeps it apart from one sent to a
  // single label.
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

bool RecordingDesktop::create_window(const WindowConfig& config) {
  std::lock_guard guard(lock_);
  // Logged before the outcome is known, so a refused creation appears in the calls too. The window
  // methods below do the same for labels that have no window.
  window_calls_.push_back("create " + config.label);
  // A label can be held by one window at a time; a second creation leaves the first window as it
  // was.
  if (fail_creation_ || windows_.count(config.label)) return false;
  // Title, visibility and size start from the configuration and then change on their own, while
  // the stored configuration keeps the values first asked for.
  RecordedWindow window{config, config.title, config.visible};
  window.width = static_cast<int32_t>(config.width);
  window.height = static_cast<int32_t>(config.height);
  windows_[config.label] = window;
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
  // An unknown label counts as not visible.
  return it != windows_.end() && it->second.visible;
}

void RecordingDesktop::set_window_event_handler(std::string_view label,
                                                platform::WindowEventHandler handler) {
  std::lock_guard guard(lock_);
  window_calls_.push_back("handler " + std::string(label));
  // A handler is kept only for an existing window, so it has to be set after create_window(); an
  // earlier one is logged and dropped.
  if (windows_.find(label) == windows_.end()) return;
  window_handlers_[std::string(label)] = std::move(handler);
}

void RecordingDesktop::set_window_size(std::string_view label, int32_t width, int32_t height) {
  std::lock_guard guard(lock_);
  // A call for "main" with 800 and 600 is logged as "size main 800x600".
  window_calls_.push_back("size " + std::string(label) + " " + std::to_string(width) + "x" +
                          std::to_string(height));
  if (auto it = windows_.find(label); it != windows_.end()) {
    it->second.width = width;
    it->second.height = height;
  }
}

void RecordingDesktop::set_window_position(std::string_view label, int32_t x, int32_t y) {
  std::lock_guard guard(lock_);
  window_calls_.push_back("move " + std::string(label) + " " + std::to_string(x) + "," +
                          std::to_string(y));
  if (auto it = windows_.find(label); it != windows_.end()) {
    it->second.x = x;
    it->second.y = y;
  }
}

std::optional<std::vector<platform::MonitorInfo>> RecordingDesktop::monitors() {
  std::lock_guard guard(lock_);
  return monitors_;
}

void RecordingDesktop::exit(int code) {
  std::lock_guard guard(lock_);
  // Only notes the code and returns, so the test process keeps running and can check it
  // afterwards.
  exit_requests_.push_back(code);
}

void RecordingDesktop::set_exit_request_handler(platform::ExitRequestHandler handler) {
  std::lock_guard guard(lock_);
  exit_request_handler_ = std::move(handler);
}

std::vector<int> RecordingDesktop::exit_requests() const {
  std::lock_guard guard(lock_);
  return exit_requests_;
}

// Plays an exit request that carries no code and returns the handler's answer, or false when no
// handler is set.
bool RecordingDesktop::request_exit_without_code() {
  platform::ExitRequestHandler handler;
  {
    std::lock_guard guard(lock_);
    // Copied out so that the handler runs without the lock; one that calls exit() would otherwise
    // wait for a lock its own thread holds.
    handler = exit_request_handler_;
  }
  return handler && handler();
}

// Delivers an event as the window system would and tells whether the window is still there
// afterwards. False means that the label had no window or that a close request went through.
bool RecordingDesktop::fire_window_event(std::string_view label, platform::WindowEvent event) {
  platform::WindowEventHandler handler;
  {
    std::lock_guard guard(lock_);
    if (windows_.find(label) == windows_.end()) return false;
    if (auto it = window_handlers_.find(label); it != window_handlers_.end()) handler = it->second;
  }
  // The handler's true means that it refuses the close. For other events its answer changes
  // nothing.
  const bool refused = handler && handler(event);
  if (event != platform::WindowEvent::close_requested || refused) return true;
  std::lock_guard guard(lock_);
  window_calls_.push_back("destroy " + std::string(label));
  // Looked up again because the lock was free while the handler ran, and the window may have gone
  // in the meantime.
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
  // The handler goes with its window, so a new window under the same label starts without one.
  if (auto it = window_handlers_.find(label); it != window_handlers_.end()) {
    window_handlers_.erase(it);
  }
  return false;
}

bool RecordingDesktop::has_window_event_handler(std::string_view label) const {
  std::lock_guard guard(lock_);
  return window_handlers_.find(label) != window_handlers_.end();
}

void RecordingDesktop::set_monitors(std::optional<std::vector<platform::MonitorInfo>> monitors) {
  std::lock_guard guard(lock_);
  monitors_ = std::move(monitors);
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

// Forgets events and window calls only. Windows, their handlers, exit requests, clipboard writes
// and revealed files stay, so a test can clear the log after its setup and go on with the same
// windows.
void RecordingDesktop::clear() {
  std::lock_guard guard(lock_);
  events_.clear();
  window_calls_.clear();
}

std::vector<std::string> RecordingDesktop::window_calls() const {
  std::lock_guard guard(lock_);
  return window_calls_;
}

// Returns a snapshot: later calls do not change it, and a closed or unknown window gives nullopt.
std::optional<RecordedWindow> RecordingDesktop::window(std::string_view label) const {
  std::lock_guard guard(lock_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

// Stays in force until it is called again with false.
void RecordingDesktop::fail_window_creation(bool fail) {
  std::lock_guard guard(lock_);
  fail_creation_ = fail;
}

std::optional<std::string> RecordingDesktop::write_clipboard_text(std::string_view text) {
  std::lock_guard guard(lock_);
  // The text is recorded even when an error is set, so a test can see what a failed write tried to
  // store.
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

// The text given here is returned by each later write, until nullopt takes it away.
void RecordingDesktop::fail_clipboard(std::optional<std::string> error) {
  std::lock_guard guard(lock_);
  clipboard_error_ = std::move(error);
}

std::vector<std::filesystem::path> RecordingDesktop::revealed_files() const {
  std::lock_guard guard(lock_);
  return revealed_files_;
}

}  // namespace tumblora::testing
