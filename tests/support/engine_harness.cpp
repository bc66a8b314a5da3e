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

namespace {

const Json kRestarting =
    Json::parse(R"({"error":"Your toys are restarting. Try again in a moment.","ok":false})");

// Builds a JSON object of exactly the given number of bytes, without a line ending. The frame
// takes 28 bytes, so a size of 262144 gets 262116 padding characters. A size below 28 would wrap
// the unsigned subtraction.
std::string object_line_of_size(size_t size) {
  const std::string frame = R"({"event":"padding","pad":""})";
  return R"({"event":"padding","pad":")" + std::string(size - frame.size(), 'x') + R"("})";
}

Json raw_command(const std::vector<Json>& parts) {
  return Json{{"kind", "standin_raw"}, {"parts", parts}};
}

Json text_part(const std::string& text) {
  return Json{{"text", text}};
}

}  // namespace

uint16_t control_port_of(const Json& start) {
  constexpr std::string_view kOption = "--control-port=";
  for (const Json& argument : start["arguments"]) {
    const auto text = argument.get<std::string>();
    if (text.starts_with(kOption))
      return static_cast<uint16_t>(std::stoi(text.substr(kOption.size())));
  }
  return 0;
}

// The timings are copied before the body changes them, so the destructor can restore the values
// this test found.
EngineHarness::EngineHarness() : saved_timings_(timings()) {
  fs::create_directories(profile_.profile() / "content");
  engine_ = create_engine(AppHandle(desktop_), profile_.profile());
  record_path_ = scratch_.path() / "starts.jsonl";
  commands_path_ = scratch_.path() / "commands.txt";
  prepare_standin_environment(environment_, record_path_, commands_path_);
  engine_resource_folder() = scratch_.path() / "resources";
  timings().engine_restart_window = std::chrono::hours(1);
  std::lock_guard guard(engine_->lock);
  // With the last restart set to now and a window of one hour, a further automatic restart falls
  // inside the window for the length of a test.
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
  // The resource folder and the timings are reached through functions that return references, so a
  // value left behind would carry over into the next test.
  engine_resource_folder().reset();
  timings() = saved_timings_;
}

void EngineHarness::launch() {
  run_task(start_engine(engine_));
}

void EngineHarness::stop() {
  kill_engine(*engine_);
  // The condition takes the engine's lock anew for each poll, which leaves it free in between for
  // the code that records the end.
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
  // Cuts after the last line feed, or drops the whole text when there is none: "a\nbc" becomes
  // "a\n" and yields the single line "a".
  text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
  std::vector<std::string> result;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) result.push_back(line);
  return result;
}

}  // namespace

// Parses whole lines only, as half a record would make Json::parse throw.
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

void EngineHarness::check_line_framing_and_limits() {
  struct Case {
    const char* name;
    std::vector<Json> parts;
    bool connection_survives;
  };
  // A hundred nested arrays inside the object make 101 levels.
  const std::string nested = std::string(100, '[') + std::string(100, ']');
  // The limit counts the line without its ending, and one CR before the line feed belongs to that
  // ending. With two, one CR stays in the line and brings 262144 bytes to 262145, which ends the
  // connection.
  const Case cases[] = {
      {"exactly 262144 bytes", {text_part(object_line_of_size(262'144) + "\n")}, true},
      {"262144 bytes and CRLF", {text_part(object_line_of_size(262'144) + "\r\n")}, true},
      {"CRLF",
       {text_part(R"({"event":"noise"})"
                  "\r\n")},
       true},
      {"262145 bytes", {text_part(object_line_of_size(262'145) + "\n")}, false},
      {"262144 bytes then CR CR", {text_part(object_line_of_size(262'144) + "\r\r\n")}, false},
      {"array", {text_part("[1,2]\n")}, false},
      {"bare number", {text_part("5\n")}, false},
      {"not JSON", {text_part("nonsense\n")}, false},
      {"invalid UTF-8",
       {text_part(R"({"event":"noise","v":")"), Json{{"hex", "ff"}}, text_part("\"}\n")},
       false},
      {"nesting past the depth limit",
       {text_part(R"({"event":"noise","v":)" + nested + "}\n")},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    launch();
    // A failed assertion leaves the method at once and skips the remaining cases; the destructor
    // then stops the engine.
    ASSERT_TRUE(wait_ready());
    const Json reply = request(raw_command(c.parts));
    if (c.connection_survives) {
      EXPECT_EQ(reply["ok"], true);
      EXPECT_TRUE(connected());
    } else {
      // The waiting request is answered at once, and later requests find no engine.
      EXPECT_TRUE(json_strict_equal(reply, kRestarting)) << reply;
      EXPECT_TRUE(json_strict_equal(request(Json{{"kind", "state"}}), kRestarting));
    }
    // Needed in both outcomes, as the process can outlive its connection and the next case must
    // begin with a new one.
    stop();
  }
}

}  // namespace tumblora::testing
