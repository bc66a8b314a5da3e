#include "quick_menu_harness.hpp"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "lib/event_router.hpp"
#include "support/standin_environment.hpp"

namespace tumblora::testing {

ShellHarness::ShellHarness() {
  std::filesystem::create_directories(profile_.profile() / "content");
  engine_ = create_engine(app_, profile_.profile());
  app_.manage(engine_);
  prepare_standin_environment(environment_, scratch_.path() / "starts.jsonl",
                              scratch_.path() / "commands.txt");
  // This setting belongs to the whole process, so the destructor resets it; otherwise the next
  // test would inherit this test's folder.
  engine_resource_folder() = scratch_.path() / "resources";
}

// The body runs before the members are destroyed, so the engine is gone before its profile and
// scratch folders are. The records are released here because the router among them holds a
// callback pointing to this object. The timings go back to the values copied at construction, as
// tests change them.
ShellHarness::~ShellHarness() {
  engine_->stopping = true;
  kill_engine(*engine_);
  EXPECT_TRUE(wait_until([&] { return !engine_running(); })) << "the engine never ended";
  engine_resource_folder().reset();
  app_.release_records();
  timings() = saved_timings_;
}

void ShellHarness::register_shell(TelemetryStorePtr telemetry) {
  shell_ = std::make_shared<Shell>(nullptr, nullptr, std::move(telemetry),
                                   std::chrono::steady_clock::now());
  app_.manage(shell_);
  // The cast registers the router under its base type, the type by which route() looks it up.
  app_.manage(std::shared_ptr<EngineEventRouter>(
      std::make_shared<ShellEventRouter>([this](const AppHandle&, bool desk_empty) {
        std::lock_guard guard(checks_lock_);
        first_state_checks_.push_back(desk_empty);
      })));
}

void ShellHarness::publish_ready_state(const Json& state) {
  publish_snapshot(*engine_, Json{{"state", state}, {"status", "ready"}});
}

void ShellHarness::route(const Json& message) {
  app_.try_state<EngineEventRouter>()->route_engine_event(app_, message);
}

void ShellHarness::launch_engine(const std::string& toys) {
  // Set before the start, since a process receives its environment when it is launched.
  environment_.set("TUMBLORA_STANDIN_TOYS", toys);
  run_task(start_engine(engine_));
  // The list is separated by commas, so "4,17" has one comma and two toys; an empty string means
  // none. The wait needs this number because a ready status alone does not show that the toys have
  // been reported. A failed assertion leaves only this method, not the calling test.
  const size_t count = toys.empty() ? 0 : std::count(toys.begin(), toys.end(), ',') + 1;
  ASSERT_TRUE(wait_until([&] {
    const Json snapshot = current_snapshot(*engine_);
    const Json& listed = member_or_null(member_or_null(snapshot, "state"), "toys");
    return snapshot["status"] == "ready" && listed.is_array() && listed.size() == count;
  })) << dump_compact(current_snapshot(*engine_));
}

Json ShellHarness::request(Json command) {
  return run_task(request_engine(engine_, std::move(command)));
}

bool ShellHarness::wait_engine_connected() {
  return wait_until([&] {
    std::lock_guard guard(engine_->lock);
    return engine_->line_writer != nullptr;
  });
}

bool ShellHarness::engine_running() const {
  std::lock_guard guard(engine_->lock);
  return engine_->running;
}

int64_t ShellHarness::engine_pid() const {
  std::istringstream lines(read_text(scratch_.path() / "starts.jsonl"));
  int64_t pid = 0;
  // Each start adds a line, so the last one read wins; with no lines the result stays 0.
  for (std::string line; std::getline(lines, line);) pid = Json::parse(line)["pid"].get<int64_t>();
  return pid;
}

std::vector<std::string> ShellHarness::engine_lines() const {
  std::istringstream lines(read_text(scratch_.path() / "commands.txt"));
  std::vector<std::string> result;
  for (std::string line; std::getline(lines, line);) result.push_back(line);
  return result;
}

std::vector<bool> ShellHarness::first_state_checks() const {
  std::lock_guard guard(checks_lock_);
  return first_state_checks_;
}

QuickMenuState ShellHarness::quick_menu() const {
  std::lock_guard guard(shell_->quick_menu_lock);
  return shell_->quick_menu;
}

void ShellHarness::set_quick_menu(QuickMenuState state) {
  std::lock_guard guard(shell_->quick_menu_lock);
  shell_->quick_menu = std::move(state);
}

std::vector<std::string> ShellHarness::menu_events() const {
  std::vector<std::string> names;
  for (const auto& event : desktop_->events()) {
    if (event.target == "menu") names.push_back(event.event);
  }
  return names;
}

}  // namespace tumblora::testing
