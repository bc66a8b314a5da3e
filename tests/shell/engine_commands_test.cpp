// The page's engine commands over the real stand-in engine: refusals answered without the engine,
// forwarded commands answered with the engine's reply, the usage events of confirmed changes, the
// page's quit, and the restart after a failure.
#include "lib/engine_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "content/content.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_launch.hpp"
#include "engine/engine_requests.hpp"
#include "lib/event_router.hpp"
#include "lib/page_commands.hpp"
#include "quick_menu_harness.hpp"
#include "stores/analytics.hpp"
#include "support/loopback_server.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;

// The analytics endpoint: the event name and caller's properties of every event it receives.
class UsageEvents {
 public:
  // The route is registered before the server starts, so the first event already finds it. The
  // handler runs on the server's side while the test thread reads, which is why it takes the lock
  // before storing.
  UsageEvents() {
    server_.server().Post("/capture", [this](const httplib::Request& request, httplib::Response&) {
      Json body = Json::parse(request.body);
      Json properties = body["properties"];
      // These two properties are not the caller's. With them gone, a test can compare the whole
      // entry, for example ["toy_removed",{"type":"clicker"}].
      properties.erase("$geoip_disable");
      properties.erase("$process_person_profile");
      std::lock_guard guard(lock_);
      events_.push_back(Json::array({body["event"], properties}));
    });
    server_.start();
  }
  std::string url() const { return server_.base_url() + "/capture"; }

  // Every event tracked so far, once all have arrived; then forgets them.
  Json take() {
    // The wait comes before the lock. The handler needs the same lock to store an event, so
    // waiting while holding it would hold up the very events being waited for.
    EXPECT_TRUE(wait_for_events_in_flight(30s)) << "an event never finished";
    std::lock_guard guard(lock_);
    // With no events this is an empty array, not null, which is what the comparisons with
    // Json::array() rely on. The clear that follows puts the moved-from vector back into a known
    // empty state.
    Json taken = Json(std::move(events_));
    events_.clear();
    return taken;
  }

 private:
  testing::LoopbackServer server_;
  // Guards events_, which the request handler fills and take() empties.
  std::mutex lock_;
  std::vector<Json> events_;
};

class EngineCommandTest : public testing::ShellHarness {
 protected:
  EngineCommandTest() {
    environment_.unset("TUMBLORA_STANDIN_REFUSE");
    // Written before the store is loaded from it, with consent already granted, so the tests need
    // no consent step of their own.
    testing::write_text(
        scratch_.path() / "telemetry.json",
        R"({"consent":"granted","firstRun":1,"installId":"00112233445566778899aabbccddeeff"})");
    auto telemetry = load_telemetry_store(scratch_.path() / "telemetry.json",
                                          AnalyticsService{events_.url(), "phc_key", std::nullopt});
    auto library =
        create_content(profile_.profile() / "content", std::nullopt, "1.0.0", [](const Json&) {});
    {
      // "comet" is installed; "beach-ball" and the retired "star-spinner" are not.
      std::lock_guard guard(library->lock);
      // Written straight into the library's state under its lock, without a download. The block
      // ends the guard before the library is moved into the shell.
      library->state.installed["comet"] = InstalledToy{Json{{"id", "comet"}}, Json::object()};
    }
    shell_ = std::make_shared<Shell>(std::move(library), nullptr, std::move(telemetry),
                                     std::chrono::steady_clock::now());
    app_.manage(shell_);
    // The null stands where a first-run check could be passed, so no welcome toy is added behind
    // the tests' backs. Such a toy would shift the toy ids and the counts of sent lines.
    app_.manage(std::shared_ptr<EngineEventRouter>(std::make_shared<ShellEventRouter>(nullptr)));
  }

  // Calls a page command through the dispatcher and waits for its answer.
  CommandAnswer invoke(std::string_view name, const Json& args) {
    // The callback shares ownership of the promise. This thread may wake, take the answer and
    // return while set_value is still finishing, and a promise local to this function would then
    // be gone too early.
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto answer = answered->get_future();
    EXPECT_TRUE(handle_invoke(app_, name, args,
                              [answered](CommandAnswer a) { answered->set_value(std::move(a)); }));
    EXPECT_EQ(answer.wait_for(30s), std::future_status::ready) << name;
    return answer.get();
  }

  // A refused command still resolves: its failure is in the value, as "ok" false with an "error"
  // text. A rejected call is therefore a test failure here, whatever the command.
  Json engine_command(const Json& command) {
    const auto answer = invoke("engine_command", Json{{"command", command}});
    EXPECT_TRUE(answer.resolved) << answer.error;
    return answer.value;
  }

  // The lines the application sent the stand-in with this "kind".
  std::vector<Json> sent(const std::string& kind) const {
    std::vector<Json> found;
    for (const auto& line : engine_lines()) {
      Json command = Json::parse(line);
      if (command["kind"] == kind) found.push_back(std::move(command));
    }
    return found;
  }

  // How many times the stand-in was started.
  size_t starts() const {
    const std::string text = testing::read_text(scratch_.path() / "starts.jsonl");
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  std::string status() const { return current_snapshot(*engine_)["status"]; }

  // As a member it is built before the constructor's body runs, so its server is already listening
  // when the telemetry store is given the URL.
  UsageEvents events_;
};

// The reply made without the engine's word has no "toyId". The engine's own refusal also carries
// "toyId" null, so a strict comparison shows which side answered.
Json refusal(const char* text) {
  return Json{{"error", text}, {"ok", false}};
}

TEST_F(EngineCommandTest, RefusedCommandsNeverReachTheEngine) {
  launch_engine("spinner");
  // Connecting already sends lines, such as the program's own state request, so the count is
  // compared with this starting point and not with zero.
  const size_t lines_before = engine_lines().size();
  events_.take();

  struct Case {
    const char* name;
    Json command;
    Json reply;
  };
  // A complete look, so the case using it passes the check of the command's form and is refused
  // for the missing toy instead.
  const Json look{{"colors", Json::object()},
                  {"options", Json::object()},
                  {"rotation", Json::array({0, 0, 0, 1})}};
  // The first six are malformed and share one reply. The last four are well formed but name a toy
  // that is not installed, and the text differs between add and preview. A page may not choose its
  // own "requestId", even on an otherwise valid command.
  const std::vector<Case> cases = {
      {"unknown kind", Json{{"kind", "explode"}}, refusal("Invalid command")},
      {"a text", Json("add"), refusal("Invalid command")},
      {"an array", Json::array({Json{{"kind", "undo"}}}), refusal("Invalid command")},
      {"null", Json(), refusal("Invalid command")},
      {"extra key", Json{{"kind", "undo"}, {"id", "1"}}, refusal("Invalid command")},
      {"own request id", Json{{"kind", "state"}, {"requestId", "1"}}, refusal("Invalid command")},
      {"add not installed",
       Json{{"kind", "add"}, {"scale", 1}, {"sound", true}, {"type", "beach-ball"}, {"volume", 1}},
       refusal("Download this toy before adding it.")},
      {"add retired",
       Json{
           {"kind", "add"}, {"scale", 1}, {"sound", true}, {"type", "star-spinner"}, {"volume", 1}},
       refusal("Download this toy before adding it.")},
      {"preview not installed", Json{{"kind", "preview"}, {"type", "beach-ball"}},
       refusal("Download this toy first.")},
      {"preview with a look", Json{{"kind", "preview"}, {"look", look}, {"type", "star-spinner"}},
       refusal("Download this toy first.")},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(json_strict_equal(engine_command(c.command), c.reply)) << c.name;
  }
  // A round trip: had any refused command been sent, the stand-in would have recorded it first.
  ASSERT_EQ(request(Json{{"kind", "state"}})["ok"], true);
  // Only the state request above adds a line. Ten forwarded commands would have made it eleven.
  EXPECT_EQ(engine_lines().size(), lines_before + 1);
  EXPECT_EQ(events_.take(), Json::array());
}

TEST_F(EngineCommandTest, ConfirmedChangesAreReportedWithTheToysTypeFromBeforeTheRequest) {
  launch_engine("spinner,clicker");  // toys "1" and "2"
  events_.take();

  struct Case {
    const char* name;
    // Without a value, the snapshot stays as the engine's own states left it.
    std::optional<Json> snapshot_toys;  // the desktop state the snapshot shows before the command
    Json command;
    Json reply;
    Json events;
  };
  // Sound off, volume 0 and a fractional scale are all valid and must not be taken for missing
  // values.
  const auto add = [](const char* type) {
    return Json{{"kind", "add"}, {"scale", 1.5}, {"sound", false}, {"type", type}, {"volume", 0}};
  };
  // "toyId" is null for commands that create no toy, such as remove, size and preview.
  const auto engine_reply = [](const Json& toy_id) {
    return Json{{"error", nullptr}, {"ok", true}, {"toyId", toy_id}};
  };
  // The cases share one engine and depend on their order. Toys "1" and "2" exist at launch, the
  // adds become "3" and "4", and the duplicates "5" and "6", so a case inserted earlier shifts the
  // later ids. A remove or duplicate names only an id, so the event's type must come from the
  // snapshot.
  const std::vector<Case> cases = {
      {"add installed", std::nullopt, add("comet"), engine_reply("3"),
       Json::parse(R"([["toy_added",{"from":"library","type":"comet"}]])")},
      {"add built in", std::nullopt, add("knob"), engine_reply("4"),
       Json::parse(R"([["toy_added",{"from":"library","type":"knob"}]])")},
      {"duplicate", std::nullopt, Json{{"kind", "duplicate"}, {"id", "1"}}, engine_reply("5"),
       Json::parse(R"([["toy_added",{"from":"duplicate","type":"spinner"}]])")},
      {"remove", std::nullopt, Json{{"kind", "remove"}, {"id", "2"}}, engine_reply(nullptr),
       Json::parse(R"([["toy_removed",{"type":"clicker"}]])")},
      {"remove refused by the engine", std::nullopt, Json{{"kind", "remove"}, {"id", "99"}},
       Json{{"error", "Unknown toy."}, {"ok", false}, {"toyId", nullptr}}, Json::array()},
      {"remove of a toy the snapshot does not list",
       Json::array({Json{{"id", "3"}, {"type", "comet"}}}), Json{{"kind", "remove"}, {"id", "4"}},
       engine_reply(nullptr), Json::array()},
      {"duplicate whose first match has no text type",
       Json::array({Json{{"id", "1"}, {"type", 7}}, Json{{"id", "1"}, {"type", "spinner"}}}),
       Json{{"kind", "duplicate"}, {"id", "1"}}, engine_reply("6"), Json::array()},
      {"size", std::nullopt, Json{{"kind", "size"}, {"id", "1"}, {"scale", 2}},
       engine_reply(nullptr), Json::array()},
      {"preview of a built-in type", std::nullopt, Json{{"kind", "preview"}, {"type", "knob"}},
       engine_reply(nullptr), Json::array()},
      {"preview installed", std::nullopt, Json{{"kind", "preview"}, {"type", "comet"}},
       engine_reply(nullptr), Json::array()},
      {"preview ended", std::nullopt, Json{{"kind", "preview"}, {"type", nullptr}},
       engine_reply(nullptr), Json::array()},
  };
  for (const auto& c : cases) {
    if (c.snapshot_toys) {
      // A command that changes nothing: once it is answered, the engine's state after the
      // previous command has been taken in, and the snapshot set here stays.
      ASSERT_EQ(request(Json{{"kind", "reveal"}, {"id", "1"}})["ok"], true);
      // Only the snapshot changes; the engine keeps its own toys. It therefore still confirms
      // removing "4", but with no type to be found for that id no event is sent.
      publish_ready_state(Json{{"toys", *c.snapshot_toys}});
    }
    EXPECT_TRUE(json_strict_equal(engine_command(c.command), c.reply)) << c.name;
    // Taking the events after each case also empties the list, so a stray event is blamed on the
    // case that caused it.
    EXPECT_EQ(events_.take(), c.events) << c.name;
  }
  // The preview with a null type went to the engine as it was.
  const auto previews = sent("preview");
  // The previews of "knob" and "comet", then the one with the null type.
  ASSERT_EQ(previews.size(), 3u);
  EXPECT_TRUE(previews.back()["type"].is_null());
  // The two duplicates went out under their own kind, not as adds.
  EXPECT_EQ(sent("add").size(), 2u);
}

TEST_F(EngineCommandTest, WithoutAnEngineEveryForwardedCommandIsToldToTryAgain) {
  // No engine is started in this test. The spinner needs no download, so its add passes the
  // library check and gets the same answer as the others.
  for (const Json& command :
       {Json{{"kind", "remove"}, {"id", "1"}},
        Json{{"kind", "add"}, {"scale", 1}, {"sound", true}, {"type", "spinner"}, {"volume", 1}},
        Json{{"kind", "clear"}}}) {
    EXPECT_TRUE(json_strict_equal(engine_command(command),
                                  refusal("Your toys are restarting. Try again in a moment.")))
        << command;
  }
  EXPECT_EQ(events_.take(), Json::array());
}

TEST_F(EngineCommandTest, AnEngineThatNeverAnswersTimesOut) {
  environment_.set("TUMBLORA_STANDIN_SILENT", "1");
  // Shortened before the start, so that the program's own state request at connect also gives up
  // quickly.
  timings().engine_reply_wait = 200ms;
  testing::run_task(start_engine(engine_));
  ASSERT_TRUE(wait_engine_connected());
  // The text differs from the one for a missing engine: this command was sent, but no reply came
  // in time.
  EXPECT_TRUE(json_strict_equal(engine_command(Json{{"kind", "remove"}, {"id", "1"}}),
                                refusal("That didn't go through. Try again.")));
  // No request stays waiting; the program's own state request at connect times out on its own
  // clock, which under load may end just after this one.
  EXPECT_TRUE(wait_until([&] {
    // Taken afresh on each poll and released in between, so the code that removes timed-out
    // requests can get the lock.
    std::lock_guard guard(engine_->lock);
    return engine_->pending_replies.empty();
  }));
  EXPECT_EQ(events_.take(), Json::array());
}

TEST_F(EngineCommandTest, AGivenUpEngineAnswersWithTheRequestsFailureAndARestartBringsItBack) {
  environment_.set("TUMBLORA_STANDIN_CONNECT", "never");
  timings().engine_accept_limit = 200ms;
  {
    // The automatic restart was just used up, so the first failure gives the engine up.
    std::lock_guard guard(engine_->lock);
    engine_->last_auto_restart = std::chrono::steady_clock::now();
  }
  testing::run_task(start_engine(engine_));
  // Waiting for the process to end as well as for the status ensures that no old engine is left
  // running when the restart is asked for.
  ASSERT_TRUE(wait_until([&] { return status() == "error" && !engine_running(); })) << status();
  const int64_t first_pid = engine_pid();
  EXPECT_TRUE(json_strict_equal(engine_command(Json{{"kind", "clear"}}),
                                refusal("Your toys are restarting. Try again in a moment.")));
  EXPECT_EQ(events_.take(), Json::array());

  environment_.unset("TUMBLORA_STANDIN_CONNECT");
  // The short limit was only there to force the failure; the restarted engine needs time to
  // connect.
  timings().engine_accept_limit = 20s;
  const auto answer = invoke("engine_restart", Json::object());
  ASSERT_TRUE(answer.resolved) << answer.error;
  // The answer carries no result, so success has to be read from the status, which may turn ready
  // only later.
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_TRUE(wait_until([&] { return status() == "ready"; })) << status();
  EXPECT_NE(engine_pid(), first_pid);
  EXPECT_EQ(events_.take(), Json::parse(R"([["engine_restarted",{"automatic":false}]])"));
  EXPECT_EQ(engine_command(Json{{"kind", "clear"}})["ok"], true);
}

TEST_F(EngineCommandTest, RestartWhileRunningReportsButLaunchesNoSecondEngine) {
  launch_engine("spinner");
  const int64_t pid = engine_pid();
  events_.take();
  const auto answer = invoke("engine_restart", Json::object());
  ASSERT_TRUE(answer.resolved) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  // The event records the user's request, so it is sent even though no new process starts.
  EXPECT_EQ(events_.take(), Json::parse(R"([["engine_restarted",{"automatic":false}]])"));
  EXPECT_EQ(starts(), 1u) << "a second engine was started";
  EXPECT_EQ(engine_pid(), pid);
  EXPECT_EQ(status(), "ready");
  // This text is the engine's own, which shows that the first connection still carries commands
  // after the restart request.
  EXPECT_EQ(engine_command(Json{{"kind", "undo"}})["error"], "Nothing to undo.");
}

TEST_F(EngineCommandTest, QuitIsAnsweredAtOnceAndEndsTheApplication) {
  launch_engine("spinner");
  events_.take();
  // No "toyId" in the reply: the application answered this itself. The exit follows separately,
  // hence the wait below.
  EXPECT_TRUE(json_strict_equal(engine_command(Json{{"kind", "quit"}}), Json{{"ok", true}}));
  ASSERT_TRUE(wait_until([&] { return !desktop_->exit_requests().empty(); }));
  EXPECT_EQ(desktop_->exit_requests(), std::vector<int>{0});
  EXPECT_TRUE(engine_->stopping.load());
  // The stop sent its own quit request, once; the page's command was not forwarded.
  EXPECT_EQ(sent("quit").size(), 1u);
  const Json events = events_.take();
  ASSERT_EQ(events.size(), 1u);
  // Each entry is a pair of name and properties; only the name is compared here.
  EXPECT_EQ(events[0][0], "session_ended");
}

TEST(ToyTypeInSnapshotTest, OnlyTheFirstMatchingToyCounts) {
  const auto snapshot_with = [](Json toys) { return Json{{"state", {{"toys", std::move(toys)}}}}; };
  // Id "5" is listed twice, first without a type. The search must stop there and give nothing, not
  // go on to "knob".
  const Json toys = Json::array({Json{{"id", "4"}, {"type", "spinner"}}, Json{{"id", "5"}},
                                 Json{{"id", "5"}, {"type", "knob"}}});
  EXPECT_EQ(toy_type_in_snapshot(snapshot_with(toys), "4"), "spinner");
  EXPECT_EQ(toy_type_in_snapshot(snapshot_with(toys), "5"), std::nullopt);
  EXPECT_EQ(toy_type_in_snapshot(snapshot_with(toys), "6"), std::nullopt);
  // Ids are compared with their JSON type, so the number 4 does not match the text "4".
  EXPECT_EQ(toy_type_in_snapshot(snapshot_with(toys), 4), std::nullopt);
  // A toy list that is not an array, or a snapshot with no state at all, gives no type instead of
  // an error.
  EXPECT_EQ(toy_type_in_snapshot(snapshot_with(Json::object()), "4"), std::nullopt);
  EXPECT_EQ(toy_type_in_snapshot(Json::object(), "4"), std::nullopt);
}

}  // namespace
}  // namespace tumblora
