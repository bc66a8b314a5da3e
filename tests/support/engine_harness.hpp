// Drives the engine bridge against the stand-in engine: a real process over real TCP, in a
// temporary profile, with the bridge's waits shortened.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/recording_desktop.hpp"
#include "support/runtime.hpp"
#include "support/temp_profile.hpp"
#include "support/test_waits.hpp"
#include "support/timings.hpp"

namespace tumblora::testing {

using namespace std::chrono_literals;

// The port a start record says the stand-in was told to connect to; 0 when it names none.
uint16_t control_port_of(const Json& start);

class EngineHarness : public ::testing::Test {
 protected:
  EngineHarness();
  ~EngineHarness() override;

  // Starts the engine and waits for the launch to return.
  void launch();
  // Kills the engine, if any, and waits until its end has been handled.
  void stop();
  // The harness starts with automatic restarts held back (an automatic restart counts as just
  // made), so that a killed engine stays down; supervision tests let them happen again.
  void allow_automatic_restarts();
  bool wait_connected();
  bool wait_ready();
  bool running() const;
  bool connected() const;
  Json request(Json command);

  // Lines of every framing and size the connection must take, or must end on, each sent by the
  // engine in answer to a request, with a fresh launch for each.
  void check_line_framing_and_limits();

  // The stand-in's records of its starts, and the lines it received.
  std::vector<Json> starts() const;
  std::vector<std::string> received_lines() const;
  std::string engine_log() const;

  TempProfile profile_;
  TempFolder scratch_;
  ScopedEnvironment environment_;
  std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
  EnginePtr engine_;
  std::filesystem::path record_path_;
  std::filesystem::path commands_path_;

 private:
  Timings saved_timings_;
};

}  // namespace tumblora::testing
