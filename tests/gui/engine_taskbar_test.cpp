// The engine's window is kept off the taskbar and the pager, but only when the X server says the
// engine's own process owns it; every other outcome leaves one line in the engine log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <limits>
#include <mutex>
#include <string>

#include "engine/engine_taskbar.hpp"
#include "support/engine_harness.hpp"
#include "taskbar_x11.hpp"

namespace tumblora::testing {
namespace {

constexpr const char* kSkipTaskbar = "_NET_WM_STATE_SKIP_TASKBAR";
constexpr const char* kSkipPager = "_NET_WM_STATE_SKIP_PAGER";
constexpr const char* kAbove = "_NET_WM_STATE_ABOVE";
constexpr std::string_view kFailureLine = "[shell] Could not hide the engine taskbar entry.\n";

class EngineTaskbar : public EngineHarness {
 protected:
  EngineTaskbar() : x_(scratch_.path()) {
    environment_.set("DISPLAY", x_.name());
    environment_.unset("WAYLAND_DISPLAY");
    timings().engine_taskbar_waits = {0ms, 0ms, 0ms};
  }

  // The engine goes before its X server does.
  ~EngineTaskbar() override {
    engine_->stopping = true;
    stop();
  }

  // Runs all the tries to their end, as if `owner` were the engine's process.
  void run_tries(int64_t window, pid_t owner) {
    {
      std::lock_guard guard(engine_->lock);
      engine_->engine_pid = owner;
    }
    run_task(hide_taskbar_entry_task(engine_, window));
  }

  int failure_lines() const {
    const std::string log = engine_log();
    int count = 0;
    for (size_t at = log.find(kFailureLine); at != std::string::npos;
         at = log.find(kFailureLine, at + 1)) {
      ++count;
    }
    return count;
  }

  bool hidden(uint64_t window) {
    return x_.has_state(window, kSkipTaskbar) && x_.has_state(window, kSkipPager);
  }

  uint64_t engine_window() {
    std::optional<uint64_t> window;
    EXPECT_TRUE(
        eventually([&] { return (window = x_.find_window("tumblora engine")).has_value(); }));
    return window.value_or(0);
  }

  PrivateXServer x_;
};

TEST_F(EngineTaskbar, EngineWindowLeavesTheTaskbarOnEveryTryKeepingItsOtherStates) {
  // No window manager runs: each try that finds an atom missing withdraws the window, writes the
  // state and maps it again. The test takes both atoms away after each try and adds one of its own.
  timings().engine_taskbar_waits = {0ms, 1000ms, 1000ms};
  environment_.set("TUMBLORA_STANDIN_WINDOW", "1");
  launch();
  ASSERT_TRUE(wait_connected());
  const uint64_t window = engine_window();
  ASSERT_NE(window, 0u);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    ASSERT_TRUE(eventually([&] { return hidden(window); }));
    EXPECT_TRUE(eventually([&] { return x_.viewable(window); }));
    if (attempt > 1) {
      EXPECT_TRUE(x_.has_state(window, kAbove));
    }
    if (attempt < 3) x_.write_state(window, {kAbove});
  }
  // The third try has succeeded: nothing can be logged any more.
  EXPECT_EQ(failure_lines(), 0);
}

TEST_F(EngineTaskbar, UnderAWindowManagerTheChangeIsAskedOfIt) {
  ASSERT_TRUE(x_.start_window_manager());

  const uint64_t own = x_.create_window();
  ASSERT_TRUE(eventually([&] { return x_.managed(own) && x_.viewable(own); }));
  x_.request_state(own, true, kAbove);
  ASSERT_TRUE(eventually([&] { return x_.has_state(own, kAbove); }));
  run_tries(static_cast<int64_t>(own), ::getpid());
  EXPECT_TRUE(eventually([&] { return hidden(own); }));
  EXPECT_TRUE(x_.has_state(own, kAbove));
  EXPECT_TRUE(x_.managed(own));
  EXPECT_TRUE(x_.viewable(own));
  EXPECT_EQ(failure_lines(), 0);
  // The window manager rewrites the property from its own record on the next change: the atoms
  // survive only if it was the window manager that took them.
  x_.request_state(own, false, kAbove);
  ASSERT_TRUE(eventually([&] { return !x_.has_state(own, kAbove); }));
  EXPECT_TRUE(hidden(own));

  environment_.set("TUMBLORA_STANDIN_WINDOW", "1");
  launch();
  ASSERT_TRUE(wait_connected());
  const uint64_t window = engine_window();
  EXPECT_TRUE(eventually([&] { return hidden(window) && x_.managed(window); }));
  EXPECT_TRUE(x_.viewable(window));
  x_.request_state(window, true, kAbove);
  ASSERT_TRUE(eventually([&] { return x_.has_state(window, kAbove); }));
  EXPECT_TRUE(hidden(window));
}

TEST_F(EngineTaskbar, WindowOfAnotherProcessIsLeftUntouchedAndLoggedOnce) {
  const uint64_t window = x_.create_window();
  x_.write_state(window, {kAbove});
  environment_.set("TUMBLORA_STANDIN_WINDOW_ID", std::to_string(window));
  launch();
  ASSERT_TRUE(wait_connected());
  ASSERT_TRUE(eventually([&] { return failure_lines() > 0; }));
  EXPECT_EQ(failure_lines(), 1);
  EXPECT_EQ(x_.state(window), std::vector<std::string>{kAbove});
  EXPECT_TRUE(x_.viewable(window));
}

TEST_F(EngineTaskbar, OwnershipComesFromTheServerNotFromTheWindowsOwnClaim) {
  struct Case {
    const char* name;
    pid_t owner;
    bool claims_owner;  // the window's _NET_WM_PID names the expected owner
    bool changed;
  };
  const Case cases[] = {
      {"the engine's own window", ::getpid(), false, true},
      {"another process's window claiming the engine's pid", x_.server_pid(), true, false},
      {"no engine launched", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t window = x_.create_window();
    if (c.claims_owner) x_.write_pid(window, c.owner);
    const int lines_before = failure_lines();
    run_tries(static_cast<int64_t>(window), c.owner);
    EXPECT_EQ(hidden(window), c.changed);
    if (!c.changed) {
      EXPECT_TRUE(x_.state(window).empty());
    }
    EXPECT_TRUE(x_.viewable(window));
    EXPECT_EQ(failure_lines() - lines_before, c.changed ? 0 : 1);
  }
}

TEST_F(EngineTaskbar, IdThatNamesNoWindowIsLoggedOnce) {
  const uint64_t gone = x_.create_window();
  x_.destroy_window(gone);
  const struct {
    const char* name;
    int64_t id;
  } cases[] = {
      {"a destroyed window", static_cast<int64_t>(gone)},
      {"a pixmap", static_cast<int64_t>(x_.create_pixmap())},
      {"a negative id", -5},
      {"an id with the top bits of a 32-bit id set", 0x2000'0000},
      {"an id beyond 32 bits", int64_t{1} << 32},
      {"the smallest 64-bit value", std::numeric_limits<int64_t>::min()},
      {"the largest 64-bit value", std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int lines_before = failure_lines();
    run_tries(c.id, ::getpid());
    EXPECT_EQ(failure_lines() - lines_before, 1);
  }

  // The same through the engine's hello.
  environment_.set("TUMBLORA_STANDIN_WINDOW_ID", std::to_string(gone));
  const int lines_before = failure_lines();
  launch();
  ASSERT_TRUE(wait_connected());
  EXPECT_TRUE(eventually([&] { return failure_lines() == lines_before + 1; }));
}

TEST_F(EngineTaskbar, WithoutAnX11DisplayThereIsNothingToDo) {
  const uint64_t window = x_.create_window();
  environment_.unset("DISPLAY");
  environment_.set("WAYLAND_DISPLAY", "wayland-0");
  run_tries(static_cast<int64_t>(window), ::getpid());
  run_tries(12345, ::getpid());
  EXPECT_EQ(failure_lines(), 0);
  EXPECT_TRUE(x_.state(window).empty());
}

TEST_F(EngineTaskbar, StaleWindowManagerStateHoldsATryBackOnlyUpToItsLimit) {
  // WM_STATE left behind by a window manager that has gone never goes away by itself.
  timings().engine_taskbar_state_limit = 200ms;
  const uint64_t window = x_.create_window();
  x_.write_normal_wm_state(window);
  run_tries(static_cast<int64_t>(window), ::getpid());
  EXPECT_TRUE(hidden(window));
  EXPECT_TRUE(x_.viewable(window));
  EXPECT_EQ(failure_lines(), 0);
}

TEST_F(EngineTaskbar, XServerGoingAwayDuringATryDoesNotEndTheApplication) {
  timings().engine_taskbar_state_limit = 60s;
  const uint64_t window = x_.create_window();
  x_.write_normal_wm_state(window);
  {
    std::lock_guard guard(engine_->lock);
    engine_->engine_pid = ::getpid();
  }
  auto tries = asio::co_spawn(Runtime::shared().io(),
                              hide_taskbar_entry_task(engine_, static_cast<int64_t>(window)),
                              asio::use_future);
  // The first try has withdrawn the window and waits for WM_STATE to go.
  ASSERT_TRUE(eventually([&] { return !x_.viewable(window); }));
  x_.shut_down();
  ASSERT_EQ(tries.wait_for(20s), std::future_status::ready);
  tries.get();
  // The later tries find no display: nothing to do.
  EXPECT_EQ(failure_lines(), 0);
}

}  // namespace
}  // namespace tumblora::testing
