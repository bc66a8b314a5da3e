// A desktop that records every emitted event, for tests of the core.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace tumblora::testing {

struct RecordedEvent {
  std::string target;  // "*" for every window, else the window's label
  std::string event;
  Json payload;
};

class RecordingDesktop : public platform::Desktop {
 public:
  void emit_all(std::string_view event, const Json& payload) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;

  std::vector<RecordedEvent> events() const;
  std::vector<RecordedEvent> events_named(std::string_view event) const;
  void clear();

 private:
  mutable std::mutex lock_;
  std::vector<RecordedEvent> events_;
};

}  // namespace tumblora::testing
