// A main loop that watches descriptors reads the engine's connection, and hands the reading back
// to the engine lane when it goes away, at whatever moment of the traffic that comes.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "engine/engine_failure.hpp"
#include "engine/engine_requests.hpp"
#include "main_loop_thread.hpp"
#include "support/engine_harness.hpp"
#include "support/main_thread.hpp"

namespace tumblora {
namespace {

using testing::EngineHarness;
using testing::eventually;
using testing::MainLoopThread;
using namespace std::chrono_literals;

class EngineOnAMainLoop : public EngineHarness {
 protected:
  // The thread the reply to one request is handled on, and the reply. A reply handled before the
  // request waits for it is given on the sending thread, so a running loop is held until then.
  std::pair<std::thread::id, Json> reply_and_its_thread(Json command) {
    std::promise<void> held;
    std::promise<void> released;
    if (loop_) {
      run_on_main([&held, until = released.get_future().share()] {
        held.set_value();
        until.wait();
      });
      held.get_future().wait();
    }
    std::promise<std::pair<std::thread::id, Json>> replied;
    request_engine_then(engine_, std::move(command), [&replied](Json reply) {
      replied.set_value({std::this_thread::get_id(), std::move(reply)});
    });
    released.set_value();
    return replied.get_future().get();
  }

  std::optional<MainLoopThread> loop_{std::in_place};
};

const Json kBump{{"enabled", true}, {"kind", "bump"}};
const Json kRestarting =
    Json::parse(R"({"error":"Your toys are restarting. Try again in a moment.","ok":false})");

TEST_F(EngineOnAMainLoop, LineFramingAndLimits) {
  check_line_framing_and_limits();
}

// The end is seen where the connection is read. Whichever sees it first, the connection or the exit
// handling, answers the waiting request with the restarting text, since the engine is relaunched.
TEST_F(EngineOnAMainLoop, EngineExitEndsTheConnectionAndAnswersWaitingRequests) {
  environment_.set("TUMBLORA_STANDIN_SILENT", "1");
  launch();
  ASSERT_TRUE(wait_connected());
  std::promise<Json> replied;
  request_engine_then(engine_, Json{{"kind", "undo"}},
                      [&replied](Json reply) { replied.set_value(std::move(reply)); });
  allow_automatic_restarts();
  kill_engine(*engine_);
  const Json reply = replied.get_future().get();
  EXPECT_TRUE(json_strict_equal(reply, kRestarting)) << reply;
  EXPECT_TRUE(eventually([&] { return starts().size() == 2; }));
}

TEST_F(EngineOnAMainLoop, RepliesAreHandledOnTheLoopThenOnTheLaneOnceItHasGone) {
  launch();
  ASSERT_TRUE(wait_ready());
  const auto loop_thread = loop_->id();
  const auto [on_loop, reply] = reply_and_its_thread(kBump);
  EXPECT_EQ(on_loop, loop_thread);
  EXPECT_EQ(reply["ok"], true) << reply;

  loop_.reset();
  const auto [after, later_reply] = reply_and_its_thread(kBump);
  EXPECT_NE(after, loop_thread);
  EXPECT_EQ(later_reply["ok"], true) << later_reply;
  EXPECT_TRUE(connected());
  // The engine's own messages are still heard: a change brings its state event.
  ASSERT_EQ(current_snapshot(*engine_)["state"]["gravity"], true);
  EXPECT_EQ(request(Json{{"enabled", false}, {"kind", "gravity"}})["ok"], true);
  EXPECT_TRUE(eventually([&] { return current_snapshot(*engine_)["state"]["gravity"] == false; }));
}

// The loop goes away while many replies are on their way, at a different moment each round, with
// a new connection to a new loop each time: every request gets the engine's own reply.
TEST_F(EngineOnAMainLoop, NoReplyIsLostWhenTheLoopGoesAwayDuringTraffic) {
  constexpr int kRounds = 6;
  constexpr int kRequests = 300;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    if (!loop_) loop_.emplace();
    launch();
    ASSERT_TRUE(wait_ready());
    std::atomic<int> answered{0};
    std::atomic<int> not_ok{0};
    std::thread sender([&] {
      for (int i = 0; i < kRequests; ++i) {
        request_engine_then(engine_, kBump, [&](Json reply) {
          if (reply["ok"] != true) ++not_ok;
          ++answered;
        });
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100 * round));
      }
    });
    ASSERT_TRUE(eventually([&] { return answered.load() >= kRequests / 3; }));
    loop_.reset();
    sender.join();
    ASSERT_TRUE(eventually([&] { return answered.load() == kRequests; }))
        << answered.load() << " of " << kRequests << " answered";
    EXPECT_EQ(not_ok.load(), 0);
    EXPECT_TRUE(connected());
    stop();
  }
}

}  // namespace
}  // namespace tumblora
