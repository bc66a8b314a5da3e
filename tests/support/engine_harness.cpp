#include "support/engine_harness.hpp"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/engine_channels.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "support/standin_environment.hpp"

namespace tumblora::testing {

namespace fs = std::filesystem;

uint16_t control_port_of(const Json& start) {
  constexpr std::string_view kOption = "--control-port=";
  for (const Json& argument : start["arguments"]) {
    const auto text = argument.get<std::string>();
    if (text.starts_with(kOption))
      return static_cast<uint16_t>(std::stoi(text.substr(kOption.size())));
  }
  return 0;
}

EngineHarness::EngineHarness() : saved_timings_(timings()) {
  fs::create_directories(profile_.profile() / "content");
  engine_ = create_engine(AppHandle(desktop_), profile_.profile());
  record_path_ = scratch_.path() / "starts.jsonl";
  commands_path_ = scratch_.path() / "commands.txt";
  prepare_standin_environment(environment_, record_path_, commands_path_);
  engine_resource_folder() = scratch_.path() / "resources";
  timings().engine_restart_window = std::chrono::hours(1);
  std::lock_guard guard(engine_->lock);
  engine_->last_auto_restart = std::chrono::steady_clock::now();
}

void EngineHarness::allow_automatic_restarts() {
  std::lock_guard guard(engine_->lock);
  engine_->last_auto_restart.reset();
}

EngineHarness::~EngineHarness() {
  // As when the application quits: nothing restarts or launches any more.
  engine_->stopping = true;
  stop();
  engine_resource_folder().reset();
  timings() = saved_timings_;
}

void EngineHarness::launch() {
  run_task(start_engine(engine_));
}

void EngineHarness::stop() {
  kill_engine(*engine_);
  EXPECT_TRUE(eventually([&] { return !running(); })) << "the engine never ended";
}

bool EngineHarness::running() const {
  std::lock_guard guard(engine_->lock);
  return engine_->running;
}

bool EngineHarness::connected() const {
  std::lock_guard guard(engine_->lock);
  return engine_->line_writer != nullptr;
}

bool EngineHarness::wait_connected() {
  return eventually([&] { return connected(); });
}

bool EngineHarness::wait_ready() {
  return eventually([&] { return current_snapshot(*engine_)["status"] == "ready"; });
}

Json EngineHarness::request(Json command) {
  return run_task(request_engine(engine_, std::move(command)));
}

namespace {

// The whole lines of a file the stand-in may be appending to right now: a last line without its
// line feed is still being written.
std::vector<std::string> whole_lines(const fs::path& path) {
  std::string text = read_text(path);
  text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
  std::vector<std::string> result;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) result.push_back(line);
  return result;
}

}  // namespace

std::vector<Json> EngineHarness::starts() const {
  std::vector<Json> records;
  for (const auto& line : whole_lines(record_path_)) records.push_back(Json::parse(line));
  return records;
}

std::vector<std::string> EngineHarness::received_lines() const {
  return whole_lines(commands_path_);
}

std::string EngineHarness::engine_log() const {
  return read_text(profile_.profile() / "godot.log");
}

}  // namespace tumblora::testing
