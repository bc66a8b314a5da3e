// The shell's records on a recording desktop: an `Engine`, a `Shell` and the shell's event router
// registered on one application, and the stand-in engine to launch when a test needs the real
// process over real TCP.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "lib/shell.hpp"
#include "support/recording_desktop.hpp"
#include "support/runtime.hpp"
#include "support/temp_profile.hpp"
#include "support/test_waits.hpp"
#include "support/timings.hpp"

namespace tumblora::testing {

using namespace std::chrono_literals;

inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 20s) {
  return eventually(condition, limit);
}

using TestEnvironment = ScopedEnvironment;

class ShellHarness : public ::testing::Test {
 protected:
  ShellHarness();
  ~ShellHarness() override;

  // Registers a shell (with this telemetry store, if any) and the shell's event router.
  void register_shell(TelemetryStorePtr telemetry = nullptr);
  // Makes the snapshot look like a running engine's with this desktop state.
  void publish_ready_state(const Json& state);
  void route(const Json& message);

  // Launches the stand-in engine with these toys on its desk and waits until it is ready and has
  // reported them.
  void launch_engine(const std::string& toys);
  Json request(Json command);
  bool engine_running() const;
  // Waits until the engine has sent its hello and its connection is open.
  bool wait_engine_connected();
  // The process id of the stand-in's latest start, or 0.
  int64_t engine_pid() const;
  std::vector<std::string> engine_lines() const;

  QuickMenuState quick_menu() const;
  void set_quick_menu(QuickMenuState state);
  // The events sent to the "menu" window, by name.
  std::vector<std::string> menu_events() const;

  TempProfile profile_;
  TempFolder scratch_;
  TestEnvironment environment_;
  std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
  AppHandle app_{desktop_};
  EnginePtr engine_;
  ShellPtr shell_;
  // The first-state checks the router made, with their "desk empty" flag.
  std::vector<bool> first_state_checks() const;

 private:
  Timings saved_timings_ = timings();
  mutable std::mutex checks_lock_;
  std::vector<bool> first_state_checks_;
};

}  // namespace tumblora::testing
