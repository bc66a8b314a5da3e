#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "engine/engine_channels.hpp"
#include "engine/engine_messages.hpp"
#include "engine/engine_requests.hpp"
#include "support/engine_harness.hpp"

namespace tumblora {
namespace {

using testing::EngineHarness;
using testing::eventually;
using testing::run_task;

TEST(EngineRequestWithoutEngine, IsAnsweredAtOnceAndUsesNoId) {
  auto engine = create_engine(AppHandle(std::make_shared<testing::RecordingDesktop>()), "/profile");
  const Json reply = run_task(request_engine(engine, Json{{"kind", "state"}}));
  EXPECT_EQ(dump_compact(reply),
            R"({"error":"Your toys are restarting. Try again in a moment.","ok":false})");
  // No number is used up by a refused request, so the first line really sent still gets id "1".
  EXPECT_EQ(engine->request_counter, 0u);
  EXPECT_TRUE(engine->pending_replies.empty());
}

class EngineRequests : public EngineHarness {
 protected:
  // Becoming ready already costs one request, the state request with id "1", so a test's own
  // requests start at "2". A fatal failure here keeps the test body from running.
  void SetUp() override {
    launch();
    ASSERT_TRUE(wait_ready());
  }
};

TEST_F(EngineRequests, LinesAreStampedAndRepliesPassedOn) {
  // The caller's own requestId "x" must not survive: the line goes out with "2" in its place.
  const Json bump = request(Json{{"kind", "bump"}, {"enabled", false}, {"requestId", "x"}});
  EXPECT_EQ(dump_compact(bump), R"({"error":null,"ok":true,"toyId":null})");
  const Json added = request(
      Json{{"kind", "add"}, {"type", "spinner"}, {"scale", 1}, {"volume", 0.5}, {"sound", true}});
  EXPECT_EQ(dump_compact(added), R"({"error":null,"ok":true,"toyId":"1"})");
  const Json refused = request(Json{{"kind", "remove"}, {"id", "99"}});
  EXPECT_EQ(dump_compact(refused), R"({"error":"Unknown toy.","ok":false,"toyId":null})");

  const auto lines = received_lines();
  // The state request from the start plus the three above. Keys come out sorted, and the scale 1
  // stays an integer.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"({"kind":"state","requestId":"1"})");
  EXPECT_EQ(lines[1], R"({"enabled":false,"kind":"bump","requestId":"2"})");
  EXPECT_EQ(
      lines[2],
      R"({"kind":"add","requestId":"3","scale":1,"sound":true,"type":"spinner","volume":0.5})");
  EXPECT_EQ(lines[3], R"({"id":"99","kind":"remove","requestId":"4"})");
  EXPECT_TRUE(engine_->pending_replies.empty());
  // Read without waiting: the state with the new toy must have been handled by the time the later
  // replies are in.
  EXPECT_EQ(current_snapshot(*engine_)["state"]["toys"][0]["type"], "spinner");
}

TEST_F(EngineRequests, ConcurrentRequestsEachGetTheirOwnReply) {
  std::vector<std::future<Json>> replies;
  for (int i = 0; i < 40; ++i) {
    Json command{{"kind", "add"}, {"type", "dice"}, {"scale", 1}, {"volume", 0}, {"sound", false}};
    // All 40 are started before any result is read, so many requests wait at the same time.
    replies.push_back(asio::co_spawn(
        Runtime::shared().io(), request_engine(engine_, std::move(command)), asio::use_future));
  }
  std::set<std::string> toy_ids;
  for (auto& reply : replies) {
    const Json value = reply.get();
    EXPECT_EQ(value["ok"], true);
    toy_ids.insert(value["toyId"].get<std::string>());
  }
  // A reply handed to the wrong or to two requests would repeat a toy id and make the set smaller
  // than 40.
  EXPECT_EQ(toy_ids.size(), 40u);
  // Lines went out in the order of their ids.
  const auto lines = received_lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Json::parse(lines[i])["requestId"], std::to_string(i + 1));
  }
}

// Sent from threads outside the runtime, as the page's calls are: a reply may come before its
// request has started waiting for it, and each still reaches its own request once.
TEST_F(EngineRequests, RequestsSentFromOtherThreadsEachGetTheirOwnReplyOnce) {
  constexpr int kRequests = 40;
  std::vector<std::promise<Json>> replies(kRequests);
  std::atomic<int> answers{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kRequests; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    senders.emplace_back([&, i] {
      Json command{
          {"kind", "add"}, {"type", "dice"}, {"scale", 1}, {"volume", 0}, {"sound", false}};
      request_engine_then(engine_, std::move(command), [&, i](Json reply) {
        // Counted before the promise is set, so once every future is ready the count has reached
        // 40. A callback that ran twice would push it higher.
        ++answers;
        replies[i].set_value(std::move(reply));
      });
    });
  }
  // Joining only means that all requests were handed over; their replies may still be on the way.
  for (auto& sender : senders) sender.join();
  std::set<std::string> toy_ids;
  for (auto& reply : replies) {
    auto future = reply.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Json value = future.get();
    EXPECT_EQ(value["ok"], true);
    toy_ids.insert(value["toyId"].get<std::string>());
  }
  EXPECT_EQ(toy_ids.size(), static_cast<size_t>(kRequests));
  EXPECT_EQ(answers.load(), kRequests);
  // The runtime's threads share this map, so it is read under the lock.
  std::lock_guard guard(engine_->lock);
  EXPECT_TRUE(engine_->pending_replies.empty());
}

TEST(EngineRequestWithoutEngine, FromAnyThreadIsAnsweredBeforeTheCallReturns) {
  auto engine = create_engine(AppHandle(std::make_shared<testing::RecordingDesktop>()), "/profile");
  std::optional<Json> reply;
  request_engine_then(engine, Json{{"kind", "state"}},
                      [&](Json value) { reply = std::move(value); });
  // Checked with no wait and no synchronisation, which works only because the callback has
  // finished before request_engine_then returns.
  ASSERT_TRUE(reply);
  EXPECT_EQ(dump_compact(*reply),
            R"({"error":"Your toys are restarting. Try again in a moment.","ok":false})");
  EXPECT_TRUE(engine->pending_replies.empty());
}

// A reply's callback, whether the reply comes before the wait starts, during it, or never.
TEST(ReplySlotCallback, GetsTheReplyOnceWhenEverItCameOrNothingAfterTheLimit) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    bool before;  // delivered before the wait starts
    bool after;   // delivered from another thread while it waits
    std::optional<Json> expected;
  };
  const Case cases[] = {
      {"before", true, false, Json{{"ok", true}}},
      {"while waiting", false, true, Json{{"ok", true}}},
      {"never", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto slot = std::make_shared<ReplySlot>();
    if (c.before) {
      EXPECT_TRUE(slot->deliver(Json{{"ok", true}})) << c.name;
    }
    std::promise<std::optional<Json>> got;
    std::atomic<int> calls{0};
    // A second set_value would throw, so only the first call sets the promise. The counter still
    // records any further call for the check at the end.
    ReplySlot::when_replied(slot, 200ms, [&](std::optional<Json> reply) {
      if (calls++ == 0) got.set_value(std::move(reply));
    });
    // Joined at once, so the delivery is complete before the result is awaited.
    if (c.after) std::thread([slot] { slot->deliver(Json{{"ok", true}}); }).join();
    auto future = got.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready) << c.name;
    EXPECT_EQ(future.get(), c.expected) << c.name;
    // Later deliveries change nothing.
    EXPECT_FALSE(slot->deliver(Json{{"ok", false}})) << c.name;
    // Goes past the 200 ms limit, so a timeout that still fired after a reply would show up as a
    // second call.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(calls.load(), 1) << c.name;
  }
}

// The limits of many waits share one timer: a shorter limit set after longer ones still ends its
// wait on time, every wait ends once, and a reply within the limit is never taken back.
TEST(ReplySlotCallback, ShorterAndLongerLimitsEachEndTheirOwnWait) {
  using namespace std::chrono_literals;
  // The callbacks keep a reference to their Wait, so it must stay at one address and outlive its
  // wait.
  struct Wait {
    std::shared_ptr<ReplySlot> slot = std::make_shared<ReplySlot>();
    std::promise<std::optional<Json>> got;
    std::atomic<int> calls{0};
  };
  const auto start = [](Wait& wait, std::chrono::milliseconds limit) {
    ReplySlot::when_replied(wait.slot, limit, [&wait](std::optional<Json> reply) {
      if (wait.calls++ == 0) wait.got.set_value(std::move(reply));
    });
  };
  Wait answered, long_limit, short_limit;
  // Given its full size at once: a Wait holds an atomic and cannot be moved, so the vector could
  // not grow.
  std::vector<Wait> same_limit(50);
  start(answered, 60s);
  start(long_limit, 60s);
  // Set after two limits of 60 s. If the shared timer stayed aimed at those, this wait would miss
  // the 10 s bound below.
  start(short_limit, 150ms);
  // Fifty limits that end at almost the same time, to show that none displaces another.
  for (Wait& wait : same_limit) start(wait, 300ms);

  auto short_result = short_limit.got.get_future();
  ASSERT_EQ(short_result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(short_result.get(), std::nullopt);
  for (Wait& wait : same_limit) {
    auto result = wait.got.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), std::nullopt);
  }
  EXPECT_TRUE(answered.slot->deliver(Json{{"ok", true}}));
  auto answer = answered.got.get_future();
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(answer.get(), (Json{{"ok", true}}));
  EXPECT_EQ(long_limit.calls.load(), 0);  // its limit is still far off
  // A limit set once the timer has nothing left to wait for still ends its wait.
  Wait later;
  start(later, 50ms);
  auto later_result = later.got.get_future();
  ASSERT_EQ(later_result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(later_result.get(), std::nullopt);
  // Ends the 60 s wait by hand; otherwise its callback could run after long_limit is gone. The
  // count is checked right away, so the callback must have run by the time this returns.
  long_limit.slot->time_out();
  for (Wait* wait : {&answered, &long_limit, &short_limit, &later})
    EXPECT_EQ(wait->calls.load(), 1);
  for (Wait& wait : same_limit) EXPECT_EQ(wait.calls.load(), 1);
}

TEST_F(EngineRequests, ThumbnailsAreStoredReplacedRemovedAndPruned) {
  const Json added = request(
      Json{{"kind", "add"}, {"type", "knob"}, {"scale", 1}, {"volume", 0.5}, {"sound", true}});
  ASSERT_EQ(added["toyId"], "1");
  // The image comes in a message of its own, separate from the reply, so it has to be polled for.
  ASSERT_TRUE(eventually([&] { return current_thumbnails(*engine_).contains("1"); }));
  const std::string first = current_thumbnails(*engine_).at("1");
  EXPECT_TRUE(first.starts_with("data:image/png;base64,iVBORw0KGgo")) << first;

  request(Json{{"kind", "colors"}, {"id", "1"}, {"colors", {{"body", "#ff0000"}}}});
  // at() throws if the entry is missing, so the new image must replace the old one without a gap.
  ASSERT_TRUE(eventually([&] { return current_thumbnails(*engine_).at("1") != first; }));

  // Hiding a toy removes its image and showing it again brings one back, each with an event.
  request(Json{{"kind", "visibility"}, {"id", "1"}, {"hidden", true}});
  ASSERT_TRUE(eventually([&] { return current_thumbnails(*engine_).empty(); }));
  request(Json{{"kind", "visibility"}, {"id", "1"}, {"hidden", false}});
  ASSERT_TRUE(eventually([&] { return current_thumbnails(*engine_).contains("1"); }));

  request(Json{{"kind", "remove"}, {"id", "1"}});
  ASSERT_TRUE(eventually([&] { return current_thumbnails(*engine_).empty(); }));

  const auto emitted = desktop_->events_named("engine:thumbnail");
  // Added, recoloured, hidden, shown: four events. Removing the toy adds none, because its image
  // is pruned by the new state and not by a thumbnail message.
  ASSERT_EQ(emitted.size(), 4u);
  EXPECT_EQ(emitted[0].payload["image"], first);
  EXPECT_NE(emitted[1].payload["image"], first);
  EXPECT_EQ(dump_compact(emitted[2].payload), R"({"image":null,"toyId":"1"})");
  EXPECT_TRUE(emitted[3].payload["image"].is_string());
  EXPECT_EQ(dump_compact(engine_thumbnails(*engine_)), "{}");
}

}  // namespace
}  // namespace tumblora
