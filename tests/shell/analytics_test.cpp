/*
 * Runs the analytics sender against a loopback HTTP endpoint and checks the exact requests that
 * arrive, or that none do. A test writes a telemetry.json, loads a store from it with the
 * endpoint's address, tracks an event and waits until no event is in flight before it looks at
 * what was received. That wait gives "nothing arrived" its meaning, because delivery goes on after
 * the tracking call has returned. The count of events in flight and the timings are shared across
 * tests, so the fixture settles both before the next test starts.
 */
#include "stores/analytics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/json_store.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_profile.hpp"
#include "support/timings.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::TempFolder;
using testing::write_text;

// The upper bound of waits that are expected to succeed, so that a hang becomes a failed check. It
// also limits how long the endpoint holds an answer.
constexpr auto kGenerous = 30s;
const std::string kKey = "phc_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH";
// Written into telemetry.json as installId and expected back in the request body as distinct_id.
const std::string kInstallId = "00112233445566778899aabbccddeeff";

struct Received {
  std::string content_type;
  std::string body;
};

// The capture endpoint: records every request; can hold its answers until released.
class CaptureServer {
 public:
  explicit CaptureServer(LoopbackServer& server) : server_(server) {
    server_.server().Post("/i/v0/e/", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock guard(lock_);
      received_.push_back({req.get_header_value("Content-Type"), req.body});
      arrived_.notify_all();
      // The wait gives up lock_ while it sleeps, so a second request can be recorded while the
      // first is still held, and the test can read the list meanwhile. When nothing is held the
      // condition is true at once and the answer goes straight out.
      released_.wait_for(guard, kGenerous, [this] { return !holding_; });
      res.set_content("{\"status\":\"Ok\"}", "application/json");
    });
    server_.start();
  }
  // Frees a handler that is still holding its answer, which would otherwise sleep until kGenerous
  // runs out.
  ~CaptureServer() { release(); }

  std::string url() const { return server_.base_url() + "/i/v0/e/"; }
  std::vector<Received> received() const {
    std::lock_guard guard(lock_);
    return received_;
  }
  void clear() {
    std::lock_guard guard(lock_);
    received_.clear();
  }
  // Holds back answers only: a request that comes in is still recorded and counted.
  void hold() {
    std::lock_guard guard(lock_);
    holding_ = true;
  }
  void release() {
    std::lock_guard guard(lock_);
    holding_ = false;
    released_.notify_all();
  }
  // Counts the requests since the last clear() and accepts more than `count`; false when too few
  // came within kGenerous.
  bool wait_for_requests(size_t count) {
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, kGenerous, [&] { return received_.size() >= count; });
  }

 private:
  LoopbackServer& server_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::condition_variable released_;
  std::vector<Received> received_;
  bool holding_ = false;
};

class AnalyticsTest : public ::testing::Test {
 protected:
  // The order matters: held answers are released first so that deliveries can end, and the timings
  // are restored last so that no limit changes under a delivery still running.
  void TearDown() override {
    capture.release();
    EXPECT_TRUE(wait_for_events_in_flight(kGenerous));
    timings() = saved_timings;
  }

  // Writes the file before loading, since the store takes its consent and install id from it. The
  // service gets no certificate authority here; the HTTPS test passes one.
  TelemetryStorePtr store_with(const std::string& file_text, std::string url) {
    write_text(folder.path() / "telemetry.json", file_text);
    return load_telemetry_store(folder.path() / "telemetry.json",
                                AnalyticsService{std::move(url), kKey, std::nullopt});
  }
  TelemetryStorePtr granted_store() {
    return store_with(R"({"consent":"granted","firstRun":1,"installId":")" + kInstallId + "\"}",
                      capture.url());
  }

  // What the endpoint received for one event, once its delivery has ended.
  std::vector<Received> send(TelemetryStore& store, std::string_view event,
                             const Json& properties) {
    // Drops what earlier events left, so the result belongs to this event alone.
    capture.clear();
    track_event(store, event, properties);
    EXPECT_TRUE(wait_for_events_in_flight(kGenerous));
    return capture.received();
  }

  // Copied while the fixture is built, before a test body can change a limit.
  Timings saved_timings = timings();
  TempFolder folder;
  LoopbackServer server;
  // Declared after `server`, which it refers to and starts, and therefore destroyed before it.
  CaptureServer capture{server};
};

// `properties` is either empty or starts with its own comma, as in `,"type":"dial"`, because it is
// appended to the two fixed properties. The body is compared as text, so the order of keys counts:
// they are expected alphabetically, whatever order the event was given in.
std::string expected_body(const std::string& event, const std::string& properties) {
  return R"({"api_key":")" + kKey + R"(","distinct_id":")" + kInstallId + R"(","event":")" + event +
         R"(","properties":{"$geoip_disable":true,"$process_person_profile":false)" + properties +
         "}}";
}

TEST_F(AnalyticsTest, AllowedEventsAreSentWithTheFixedProperties) {
  struct Case {
    std::string event;
    std::string properties;
    std::string sent;  // the properties after the two fixed ones
  };
  // Includes values at the edge of what is accepted: 999999999 and -999999999.5 pass, while
  // 1000000000 is refused in the next test. The long run of "a" passes here and a longer one is
  // refused there.
  const std::vector<Case> cases = {
      {"toy_added", R"({"type":"spinner","from":"library"})",
       R"(,"from":"library","type":"spinner")"},
      {"toy_added", R"({})", ""},
      {"app_started", R"({"version":"0.3.5","platform":"linux","arch":"x86_64"})",
       R"(,"arch":"x86_64","platform":"linux","version":"0.3.5")"},
      {"session_ended", R"({"minutes":999999999,"toys":0})", R"(,"minutes":999999999,"toys":0)"},
      {"play_summary", R"({"type":"a-b.c_d","presses":-999999999.5,"minutes":0.25})",
       R"(,"minutes":0.25,"presses":-999999999.5,"type":"a-b.c_d")"},
      {"engine_restarted", R"({"automatic":false})", R"(,"automatic":false)"},
      {"engine_failed", R"({"reason":"timeout"})", R"(,"reason":"timeout")"},
      {"download_failed", R"({"type":"x"})", R"(,"type":"x")"},
      {"design_saved", R"({"type":"pop-it"})", R"(,"type":"pop-it")"},
      {"toy_removed", R"({"type":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
       R"(,"type":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")"},
  };
  auto store = granted_store();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event + " " + c.properties);
    const auto received = send(*store, c.event, *parse_json_limited(c.properties));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].content_type, "application/json");
    EXPECT_EQ(received[0].body, expected_body(c.event, c.sent));
  }
}

TEST_F(AnalyticsTest, RefusedEventsAndPropertiesSendNothing) {
  struct Case {
    std::string event;
    std::string properties;
  };
  // Names must match exactly, including case and spaces. One bad property drops the whole event:
  // `extra` stops a toy_added whose type and from are fine. Properties belong to their event, so
  // toy_removed may not carry the `from` that toy_added takes. 18446744073709551615 is the largest
  // unsigned 64-bit number, which would turn into -1, a value within range, if it were read as
  // signed.
  const std::vector<Case> cases = {
      {"toy_moved", R"({})"},
      {"Toy_added", R"({})"},
      {"toy_added ", R"({})"},
      {"", R"({})"},
      {"toy_added", R"({"type":"spinner","from":"library","extra":true})"},
      {"toy_removed", R"({"from":"library"})"},
      {"toy_added", R"({"$geoip_disable":true})"},
      {"toy_added", R"([])"},
      {"toy_added", R"("type")"},
      {"toy_added", R"(null)"},
      {"toy_added", R"({"type":""})"},
      {"toy_added", R"({"type":"-spinner"})"},
      {"toy_added", R"({"type":"spinner_"})"},
      {"toy_added", R"({"type":"spin--ner"})"},
      {"toy_added", R"({"type":"spin._ner"})"},
      {"toy_added", R"({"type":"Spinner"})"},
      {"toy_added", R"({"type":"spin ner"})"},
      {"toy_added", R"({"type":"spinnér"})"},
      {"toy_added", R"({"type":"spin/ner"})"},
      {"toy_added", R"({"type":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})"},
      {"session_ended", R"({"minutes":1000000000})"},
      {"session_ended", R"({"minutes":1000000000.0})"},
      {"session_ended", R"({"minutes":-1000000000})"},
      {"session_ended", R"({"minutes":18446744073709551615})"},
      {"session_ended", R"({"minutes":1e300})"},
      {"engine_restarted", R"({"automatic":null})"},
      {"engine_restarted", R"({"automatic":[]})"},
      {"engine_restarted", R"({"automatic":{}})"},
  };
  auto store = granted_store();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event + " " + c.properties);
    EXPECT_TRUE(send(*store, c.event, *parse_json_limited(c.properties)).empty());
  }
}

TEST_F(AnalyticsTest, NothingIsSentWithoutConsentAndAnInstallId) {
  // The first two have an install id but no grant; the last two have the grant, but the id is
  // absent or not a string.
  const std::vector<std::string> files = {
      R"({"consent":"unasked","firstRun":1,"installId":"00112233445566778899aabbccddeeff"})",
      R"({"consent":"denied","firstRun":1,"installId":"00112233445566778899aabbccddeeff"})",
      R"({"consent":"granted","firstRun":1})",
      R"({"consent":"granted","firstRun":1,"installId":7})",
  };
  for (const auto& text : files) {
    SCOPED_TRACE(text);
    auto store = store_with(text, capture.url());
    EXPECT_TRUE(send(*store, "toy_added", Json::object()).empty());
  }
}

TEST_F(AnalyticsTest, AGrantThroughTheStoreStartsTheSending) {
  // The file has no install id, so the grant has to create one; the check at the end compares the
  // id sent with the one in the store.
  auto store = store_with(R"({"consent":"unasked","firstRun":1})", capture.url());
  EXPECT_TRUE(send(*store, "app_started", Json::object()).empty());
  ASSERT_EQ(set_telemetry_consent(*store, "granted"), std::nullopt);
  const auto received = send(*store, "app_started", Json::object());
  ASSERT_EQ(received.size(), 1u);
  std::lock_guard guard(store->lock);
  EXPECT_EQ(parse_json_limited(received[0].body)->at("distinct_id"), store->data["installId"]);
}

TEST_F(AnalyticsTest, TrackingNeverWaitsForTheNetwork) {
  auto store = granted_store();
  capture.hold();
  track_event(*store, "toy_added", Json::object());
  track_event(*store, "toy_removed", Json::object());
  // Both calls returned while the endpoint holds its answers: two events are on their way.
  EXPECT_EQ(events_in_flight(), 2u);
  // Both requests arrive although neither has been answered, so one delivery does not queue behind
  // another.
  ASSERT_TRUE(capture.wait_for_requests(2));
  // The way out of the program waits only as long as it is allowed to.
  EXPECT_FALSE(wait_for_events_in_flight(10ms));
  capture.release();
  EXPECT_TRUE(wait_for_events_in_flight(kGenerous));
  EXPECT_EQ(events_in_flight(), 0u);
}

TEST_F(AnalyticsTest, AnEndpointThatNeverAnswersIsGivenUpAtTheTimeLimit) {
  // Set before the event is tracked, so that its request runs under the short limit.
  timings().analytics_request_limit = 200ms;
  auto store = granted_store();
  capture.hold();  // held until the test ends, far beyond the limit
  track_event(*store, "toy_added", Json::object());
  EXPECT_TRUE(wait_for_events_in_flight(kGenerous));
  // Exactly one request: the event was not sent again after its time ran out.
  EXPECT_EQ(capture.received().size(), 1u);
}

TEST_F(AnalyticsTest, AnUnreachableEndpointEndsTheTaskQuietly) {
  std::string closed_url;
  {
    // Started only to obtain a real loopback address; once the block ends, nothing listens there.
    LoopbackServer gone;
    gone.start();
    closed_url = gone.base_url() + "/i/v0/e/";
  }
  auto store = store_with(R"({"consent":"granted","firstRun":1,"installId":")" + kInstallId + "\"}",
                          closed_url);
  track_event(*store, "toy_added", Json::object());
  EXPECT_TRUE(wait_for_events_in_flight(kGenerous));
}

TEST(AnalyticsHttps, EventsGoOverTlsToATrustedEndpoint) {
  TempFolder folder;
  const auto tls = testing::make_test_tls(folder.path());
  LoopbackServer server(tls);
  CaptureServer capture(server);
  write_text(folder.path() / "telemetry.json",
             R"({"consent":"granted","firstRun":1,"installId":")" + kInstallId + "\"}");
  auto store = load_telemetry_store(folder.path() / "telemetry.json",
                                    AnalyticsService{capture.url(), kKey, tls.ca_certificate});
  track_event(*store, "design_saved", Json{{"type", "dial"}});
  ASSERT_TRUE(wait_for_events_in_flight(kGenerous));
  ASSERT_EQ(capture.received().size(), 1u);
  EXPECT_EQ(capture.received()[0].body, expected_body("design_saved", R"(,"type":"dial")"));

  // Without the test authority the same endpoint is not trusted, and nothing arrives.
  auto untrusting = load_telemetry_store(folder.path() / "telemetry.json",
                                         AnalyticsService{capture.url(), kKey, std::nullopt});
  // The file and address are the same as before, so the absent authority is the only difference.
  // Clearing removes the first store's event, and the wait below also shows that a refused
  // connection still ends the delivery.
  capture.clear();
  track_event(*untrusting, "design_saved", Json{{"type", "dial"}});
  ASSERT_TRUE(wait_for_events_in_flight(kGenerous));
  EXPECT_TRUE(capture.received().empty());
}

}  // namespace
}  // namespace tumblora
