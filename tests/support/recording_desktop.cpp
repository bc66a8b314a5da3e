#include "support/recording_desktop.hpp"

namespace tumblora::testing {

void RecordingDesktop::emit_all(std::string_view event, const Json& payload) {
  std::lock_guard guard(lock_);
  events_.push_back({"*", std::string(event), payload});
}

void RecordingDesktop::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  std::lock_guard guard(lock_);
  events_.push_back({std::string(label), std::string(event), payload});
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
}

}  // namespace tumblora::testing
