/*
 * Feeds JSON messages straight into handle_engine_message, on an engine record for which no
 * process is launched, and checks where each one ends up. A reply goes to the slot waiting under
 * its request id; state and thumbnails change the record, which the tests read back through
 * current_snapshot and current_thumbnails. Events for the page are collected by the
 * RecordingDesktop, and messages passed on for interaction by the RecordingRouter. The fixture
 * registers that router before a test body runs, while the tests outside the fixture leave it out
 * on purpose.
 */
#include <gtest/gtest.h>

#include "engine/engine_channels.hpp"
#include "engine/engine_event_router.hpp"
#include "engine/engine_messages.hpp"
#include "support/engine_harness.hpp"

namespace tumblora {
namespace {

using testing::run_task;
using namespace std::chrono_literals;

// Reads the engine's status at the moment a message is routed, so a test can prove that the record
// was updated before the router was called and not after. routed and status_when_routed grow
// together: the same index in both belongs to the same message.
class RecordingRouter : public EngineEventRouter {
 public:
  explicit RecordingRouter(const Engine* engine) : engine_(engine) {}
  void route_engine_event(const AppHandle&, const Json& message) override {
    routed.push_back(message);
    status_when_routed.push_back(current_snapshot(*engine_)["status"]);
  }
  void show_main_window(const AppHandle&) override { ++shown; }

  std::vector<Json> routed;
  std::vector<Json> status_when_routed;
  int shown = 0;

 private:
  // Not owned. It is read again on each routed message, so the engine must still be alive whenever
  // one is handled.
  const Engine* engine_;
};

class EngineMessages : public ::testing::Test {
 protected:
  // Runs after the member initialisers, so router_ exists and already points at engine_.
  EngineMessages() { app_.manage<EngineEventRouter>(router_); }

  void handle(const char* text) { handle_engine_message(*engine_, Json::parse(text)); }

  // Registers a waiting request under the id, as a request does before its line goes out.
  std::shared_ptr<ReplySlot> pending(const std::string& id) {
    // The slot has two owners, the map and the caller. The handler can therefore drop the map
    // entry when it delivers, and the test can still wait on its own copy.
    auto slot = std::make_shared<ReplySlot>();
    std::lock_guard guard(engine_->lock);
    engine_->pending_replies[id] = slot;
    return slot;
  }

  // Both callers deliver first and wait afterwards, so this also relies on a slot keeping a reply
  // that came before the wait. The 50 ms limit makes a lost reply end the test quickly instead of
  // hanging it.
  static std::optional<Json> received(std::shared_ptr<ReplySlot> slot) {
    return run_task(ReplySlot::wait(std::move(slot), 50ms));
  }

  // Writes the map directly, past the checks made on thumbnail messages and without emitting an
  // event, so a test can still expect an empty event list after calling it.
  void store_thumbnails(std::initializer_list<const char*> ids) {
    std::lock_guard guard(engine_->lock);
    for (const char* id : ids) engine_->thumbnail_urls[id] = "data:image/png;base64,iVBORw0KGgo";
  }

  // The order of these members matters: app_ is built from desktop_, engine_ from app_, and
  // router_ from engine_.
  std::shared_ptr<testing::RecordingDesktop> desktop_ =
      std::make_shared<testing::RecordingDesktop>();
  AppHandle app_{desktop_};
  EnginePtr engine_ = create_engine(app_, "/profile");
  std::shared_ptr<RecordingRouter> router_ = std::make_shared<RecordingRouter>(engine_.get());
};

TEST_F(EngineMessages, ReplyBuildsTheEngineForm) {
  // Only the JSON value true counts as ok: the text "true" and the number 1 both become false.
  // error and toyId keep whatever JSON type they came with, such as 5 or {"a":[1]}, and become
  // null when absent.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"event":"reply","requestId":"9","ok":true,"toyId":"12"})",
       R"({"error":null,"ok":true,"toyId":"12"})"},
      {R"({"event":"reply","requestId":"9","ok":"true"})",
       R"({"error":null,"ok":false,"toyId":null})"},
      {R"({"event":"reply","requestId":"9","ok":1,"error":5})",
       R"({"error":5,"ok":false,"toyId":null})"},
      {R"({"event":"reply","requestId":"9","error":{"a":[1]},"toyId":7})",
       R"({"error":{"a":[1]},"ok":false,"toyId":7})"},
  };
  for (const auto& [message, expected] : cases) {
    // Each case can use id "9" again because handling a reply removes its entry, which the last
    // check of the loop confirms.
    auto slot = pending("9");
    handle(message);
    const auto reply = received(slot);
    ASSERT_TRUE(reply.has_value()) << message;
    EXPECT_EQ(dump_compact(*reply), expected);
    EXPECT_TRUE(engine_->pending_replies.empty());
  }
}

TEST_F(EngineMessages, RepliesThatMatchNoWaitingRequestHaveNoEffect) {
  auto slot = pending("5");
  handle(R"({"event":"reply","requestId":5,"ok":false})");  // a number, not the text "5"
  handle(R"({"event":"reply","requestId":"6","ok":false})");
  handle(R"({"event":"reply","ok":true})");
  // The three messages so far carried a number as id, an id nobody waits for, and no id. None may
  // take away the entry for "5", or the proper reply below would find no slot.
  EXPECT_EQ(engine_->pending_replies.size(), 1u);

  handle(R"({"event":"reply","requestId":"5","ok":true})");
  handle(R"({"event":"reply","requestId":"5","ok":false})");  // a second reply finds nothing
  // The two matching replies differ in ok, so true shows that the first one was kept.
  EXPECT_EQ(received(slot).value()["ok"], true);
}

TEST_F(EngineMessages, StateIsPublishedPrunesThumbnailsAndReachesTheRouter) {
  // One stored image for a toy listed with a text id and one for a toy listed with a number, to
  // tell the two apart when the state prunes the map.
  store_thumbnails({"7", "8"});
  handle(R"({"event":"state","state":{"toys":[{"id":"7"},{"id":8},{"type":"x"}],"hidden":false}})");
  const Json snapshot = current_snapshot(*engine_);
  EXPECT_EQ(snapshot["status"], "ready");
  EXPECT_TRUE(snapshot["error"].is_null());
  EXPECT_TRUE(snapshot["errorDetail"].is_null());
  EXPECT_EQ(dump_compact(snapshot["state"]),
            R"({"hidden":false,"toys":[{"id":"7"},{"id":8},{"type":"x"}]})");
  // "8" is kept only by a text id: the number 8 does not count.
  EXPECT_EQ(current_thumbnails(*engine_),
            (std::map<std::string, std::string>{{"7", "data:image/png;base64,iVBORw0KGgo"}}));
  // Fatal, because the next lines index the first element of both vectors.
  ASSERT_EQ(router_->routed.size(), 1u);
  EXPECT_EQ(router_->routed[0]["event"], "state");
  EXPECT_EQ(router_->status_when_routed[0], "ready") << "the router sees the published state";

  // An empty toys array is a valid state and clears every thumbnail, unlike the missing or wrongly
  // typed array in the next test.
  handle(R"({"event":"state","state":{"toys":[]}})");
  EXPECT_TRUE(current_thumbnails(*engine_).empty());
}

TEST_F(EngineMessages, StateWithoutToysArrayChangesNothing) {
  // Would be lost if the handler pruned before checking the shape of the message.
  store_thumbnails({"1"});
  // In turn: toys is an object, state is an array, and state is absent.
  for (const char* message : {R"({"event":"state","state":{"toys":{}}})",
                              R"({"event":"state","state":[]})", R"({"event":"state"})"}) {
    handle(message);
  }
  // "starting" is the status of a record that has received no state yet.
  EXPECT_EQ(current_snapshot(*engine_)["status"], "starting");
  EXPECT_EQ(current_thumbnails(*engine_).size(), 1u);
  EXPECT_TRUE(desktop_->events().empty());
  EXPECT_TRUE(router_->routed.empty());
}

TEST_F(EngineMessages, ThumbnailRules) {
  // The prefix has 11 characters, so this text is exactly 200,000 long, the largest accepted. One
  // more "A" makes 200,001 and is refused.
  const std::string longest = "iVBORw0KGgo" + std::string(200'000 - 11, 'A');
  struct Case {
    Json message;
    bool acts;
  };
  // Accepted ids are text of 1 to 24 digits, leading zeros kept; 25 digits, letters, empty text
  // and the number 3 are refused. An image must start with the full prefix (a changed last
  // character fails) and may contain +, / and =, but not -, _, a space or a line break. A png of
  // another type is refused too, and does not count as a removal.
  const Case cases[] = {
      {{{"event", "thumbnail"}, {"toyId", "0012"}, {"png", "iVBORw0KGgo"}}, true},
      {{{"event", "thumbnail"}, {"toyId", std::string(24, '1')}, {"png", "iVBORw0KGgo+/="}}, true},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", longest}}, true},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", longest + "A"}}, false},
      {{{"event", "thumbnail"}, {"toyId", "12a"}, {"png", "iVBORw0KGgo"}}, false},
      {{{"event", "thumbnail"}, {"toyId", ""}, {"png", "iVBORw0KGgo"}}, false},
      {{{"event", "thumbnail"}, {"toyId", std::string(25, '1')}, {"png", "iVBORw0KGgo"}}, false},
      {{{"event", "thumbnail"}, {"toyId", 3}, {"png", "iVBORw0KGgo"}}, false},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", "iVBORw0KGgo-"}}, false},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", "iVBORw0KGgo_"}}, false},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", "iVBORw0KGgo A"}}, false},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", "iVBORw0KGgo\nA"}}, false},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", "iVBORw0KGgX"}}, false},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", 5}}, false},
      {{{"event", "thumbnail"}, {"toyId", "1"}, {"png", Json::array()}}, false},
  };
  for (const auto& c : cases) {
    // Only the events are cleared. The thumbnail map keeps the image of toy "1" from an accepted
    // case, so refused cases are judged by the absence of an event and not by the map.
    desktop_->clear();
    handle_engine_message(*engine_, c.message);
    const auto emitted = desktop_->events_named("engine:thumbnail");
    const auto& id = c.message["toyId"];
    if (c.acts) {
      ASSERT_EQ(emitted.size(), 1u) << c.message["toyId"];
      const std::string url = "data:image/png;base64," + c.message["png"].get<std::string>();
      EXPECT_EQ(emitted[0].payload, (Json{{"image", url}, {"toyId", id}}));
      EXPECT_EQ(current_thumbnails(*engine_).at(id.get<std::string>()), url);
    } else {
      // Cut to 80 characters because one refused message holds an image of more than 200,000.
      EXPECT_TRUE(emitted.empty()) << dump_compact(c.message).substr(0, 80);
    }
  }
}

TEST_F(EngineMessages, ThumbnailWithoutImageRemovesIt) {
  store_thumbnails({"3"});
  // A missing png and an explicit null mean the same: remove the image and announce null.
  handle(R"({"event":"thumbnail","toyId":"3"})");
  handle(R"({"event":"thumbnail","toyId":"4","png":null})");  // none stored: still announced
  EXPECT_TRUE(current_thumbnails(*engine_).empty());
  const auto emitted = desktop_->events_named("engine:thumbnail");
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(dump_compact(emitted[0].payload), R"({"image":null,"toyId":"3"})");
  EXPECT_EQ(dump_compact(emitted[1].payload), R"({"image":null,"toyId":"4"})");
}

TEST_F(EngineMessages, InteractionMessagesGoToTheRouterWhole) {
  handle(R"({"event":"telemetry","name":"play_summary","props":{"spins":3}})");
  handle(R"({"event":"toy_pressed","toyId":"1"})");
  handle(R"({"event":"toy_context_menu","toyId":"1","screenX":5})");
  handle(R"({"event":"show_panel"})");
  // Four messages but three routed: show_panel calls show_main_window instead of being passed on.
  ASSERT_EQ(router_->routed.size(), 3u);
  EXPECT_EQ(dump_compact(router_->routed[0]),
            R"({"event":"telemetry","name":"play_summary","props":{"spins":3}})");
  EXPECT_EQ(router_->routed[1]["event"], "toy_pressed");
  EXPECT_EQ(router_->routed[2]["screenX"], 5);
  EXPECT_EQ(router_->shown, 1);
}

TEST_F(EngineMessages, UnknownEventsHaveNoEffect) {
  // Event names must match exactly, including case, and be text. "hello" has no effect at this
  // point either.
  for (const char* message :
       {R"({"event":"State","state":{"toys":[]}})", R"({"event":5})", R"({"noevent":"state"})",
        R"({"event":"hello","token":"x"})", R"({"event":"Show_panel"})"}) {
    handle(message);
  }
  EXPECT_TRUE(router_->routed.empty());
  EXPECT_EQ(router_->shown, 0);
  EXPECT_TRUE(desktop_->events().empty());
  EXPECT_EQ(current_snapshot(*engine_)["version"], 0);
}

// With no router registered, the messages meant for it go nowhere without failing, and a state
// message is still published to the record.
TEST(EngineMessagesWithoutRouter, AreDropped) {
  auto desktop = std::make_shared<testing::RecordingDesktop>();
  auto engine = create_engine(AppHandle(desktop), "/profile");
  handle_engine_message(*engine, Json::parse(R"({"event":"toy_pressed"})"));
  handle_engine_message(*engine, Json::parse(R"({"event":"show_panel"})"));
  handle_engine_message(*engine, Json::parse(R"({"event":"state","state":{"toys":[]}})"));
  EXPECT_EQ(current_snapshot(*engine)["status"], "ready");
}

TEST(EngineThumbnailsCommand, AnswersAnObjectOfDataUrls) {
  auto engine = create_engine(AppHandle(std::make_shared<testing::RecordingDesktop>()), "/profile");
  // With nothing stored the answer is an empty object, not null.
  EXPECT_EQ(dump_compact(engine_thumbnails(*engine)), "{}");
  handle_engine_message(*engine,
                        Json::parse(R"({"event":"thumbnail","toyId":"2","png":"iVBORw0KGgo"})"));
  EXPECT_EQ(dump_compact(engine_thumbnails(*engine)),
            R"({"2":"data:image/png;base64,iVBORw0KGgo"})");
}

}  // namespace
}  // namespace tumblora
