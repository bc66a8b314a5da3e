#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "engine/engine_channels.hpp"
#include "engine/engine_connection.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_requests.hpp"
#include "support/engine_harness.hpp"

namespace tumblora {
namespace {

using testing::control_port_of;
using testing::EngineHarness;
using testing::eventually;
using testing::process_alive;
using namespace std::chrono_literals;

const Json kRestarting =
    Json::parse(R"({"error":"Your toys are restarting. Try again in a moment.","ok":false})");

class EngineConnection : public EngineHarness {};

// A connection whose hello fails the check is closed; an engine that never proves itself is
// killed at the accept limit, or ends by itself once its connection is closed.
TEST_F(EngineConnection, EngineWithoutAValidHelloNeverConnects) {
  timings().engine_hello_limit = 300ms;
  timings().engine_accept_limit = 1500ms;
  // Modes whose stand-in would run on by itself unless the application kills it are marked.
  const std::pair<const char*, bool> modes[] = {
      {"wrong-token", false}, {"upper-token", false}, {"not-json", false}, {"wrong-event", false},
      {"long", false},        {"endless", true},      {"none", false},
  };
  for (const auto& [mode, stays_unless_killed] : modes) {
    SCOPED_TRACE(mode);
    environment_.set("TUMBLORA_STANDIN_HELLO", mode);
    std::filesystem::remove(record_path_);
    std::filesystem::remove(profile_.profile() / "godot.log");
    launch();
    ASSERT_TRUE(eventually([&] { return current_snapshot(*engine_)["status"] == "error"; }));
    EXPECT_FALSE(running());
    EXPECT_FALSE(connected());
    const auto records = starts();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(process_alive(records[0]["pid"].get<int64_t>()));
    if (stays_unless_killed) {
      EXPECT_EQ(current_snapshot(*engine_)["errorDetail"],
                "The engine did not connect within 30 seconds.");
    } else {
      // Its connection was closed: the stand-in saw the end and left on its own.
      EXPECT_NE(engine_log().find("connection closed"), std::string::npos) << engine_log();
    }
    EXPECT_TRUE(json_strict_equal(request(Json{{"kind", "state"}}), kRestarting));
  }
}

TEST_F(EngineConnection, AcceptsAHelloEndingInCarriageReturnLineFeed) {
  environment_.set("TUMBLORA_STANDIN_HELLO", "crlf");
  launch();
  EXPECT_TRUE(wait_ready());
}

// 0 when a connection to 127.0.0.1:port is made, else the errno of the refusal.
int connect_error(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = result == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// The listener takes the engine's one connection and closes: no other local process can queue a
// connection on the port while the engine runs.
TEST_F(EngineConnection, PortRefusesOtherConnectionsOnceTheEngineIsConnected) {
  launch();
  ASSERT_TRUE(wait_ready());
  const auto records = starts();
  ASSERT_EQ(records.size(), 1u);
  const uint16_t port = control_port_of(records[0]);
  ASSERT_NE(port, 0) << records[0].dump();
  EXPECT_EQ(connect_error(port), ECONNREFUSED);
  // The engine's own connection carries on.
  EXPECT_EQ(request(Json{{"kind", "gravity"}, {"enabled", false}})["ok"], true);
  EXPECT_TRUE(connected());
}

TEST_F(EngineConnection, EngineThatNeverConnectsIsKilledWithTheTimeOutDetail) {
  timings().engine_accept_limit = 200ms;
  environment_.set("TUMBLORA_STANDIN_CONNECT", "never");
  launch();
  // The exit handling shows the detail once the watcher has seen the killed process end.
  ASSERT_TRUE(eventually([&] { return current_snapshot(*engine_)["status"] == "error"; }));
  const Json snapshot = current_snapshot(*engine_);
  EXPECT_EQ(snapshot["error"], "Your toys stopped unexpectedly.");
  EXPECT_EQ(snapshot["errorDetail"], "The engine did not connect within 30 seconds.");
  EXPECT_NE(engine_log().find("[shell] The engine did not connect within 30 seconds.\n"),
            std::string::npos);
  // A slow start may be killed before it has recorded itself.
  for (const Json& start : starts()) EXPECT_FALSE(process_alive(start["pid"].get<int64_t>()));
}

// A late accept time-out of an earlier launch must not touch the engine that replaced it.
TEST_F(EngineConnection, EarlierLaunchTimeOutSparesTheRestartedEngine) {
  allow_automatic_restarts();
  // The first engine exits before connecting, well before its accept limit; the automatic
  // restart brings up one that connects.
  timings().engine_accept_limit = 2s;
  environment_.set("TUMBLORA_STANDIN_EXIT", "3");
  environment_.set("TUMBLORA_STANDIN_EXIT_ONCE", (scratch_.path() / "crashed").string());
  const auto first_launch = std::chrono::steady_clock::now();
  launch();
  ASSERT_TRUE(wait_ready());
  ASSERT_EQ(starts().size(), 2u);
  std::this_thread::sleep_until(first_launch + 2s + 500ms);

  EXPECT_TRUE(running());
  EXPECT_TRUE(connected());
  EXPECT_TRUE(process_alive(starts().back()["pid"].get<int64_t>()));
  EXPECT_EQ(request(Json{{"kind", "gravity"}, {"enabled", false}})["ok"], true);
  EXPECT_EQ(engine_log().find("did not connect"), std::string::npos);
}

TEST_F(EngineConnection, LineFramingAndLimits) {
  check_line_framing_and_limits();
}

TEST_F(EngineConnection, SilentEngineLeavesRequestsUnanswered) {
  timings().engine_reply_wait = 200ms;
  environment_.set("TUMBLORA_STANDIN_SILENT", "1");
  launch();
  ASSERT_TRUE(wait_connected());
  const Json reply = request(Json{{"kind", "undo"}});
  EXPECT_TRUE(json_strict_equal(
      reply, Json::parse(R"({"error":"That didn't go through. Try again.","ok":false})")));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard guard(engine_->lock);
    return engine_->pending_replies.empty();
  }));
  EXPECT_EQ(current_snapshot(*engine_)["status"], "starting");
}

TEST_F(EngineConnection, EngineExitEndsTheConnectionAndAnswersWaitingRequests) {
  environment_.set("TUMBLORA_STANDIN_SILENT", "1");
  launch();
  ASSERT_TRUE(wait_connected());
  auto waiting = asio::co_spawn(Runtime::shared().io(),
                                request_engine(engine_, Json{{"kind", "undo"}}), asio::use_future);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard guard(engine_->lock);
    return engine_->pending_replies.size() == 2;  // the first state request and this one
  }));
  // Whichever sees the end first, the connection or the exit handling, answers the restarting
  // text, since the engine is relaunched.
  allow_automatic_restarts();
  kill_engine(*engine_);
  EXPECT_TRUE(json_strict_equal(waiting.get(), kRestarting));
  EXPECT_TRUE(eventually([&] { return starts().size() == 2; }));
}

TEST(HelloToken, ComparesWholeStringsOnly) {
  const std::string token(64, 'a');
  EXPECT_TRUE(hello_token_matches(Json(token), token));
  EXPECT_FALSE(hello_token_matches(Json(std::string(64, 'A')), token));
  EXPECT_FALSE(hello_token_matches(Json(std::string(63, 'a')), token));
  EXPECT_FALSE(hello_token_matches(Json(token + "a"), token));
  EXPECT_FALSE(hello_token_matches(Json(std::string(63, 'a') + "b"), token));
  EXPECT_FALSE(hello_token_matches(Json(), token));
  EXPECT_FALSE(hello_token_matches(Json(5), token));
}

TEST(WindowId, ParsesSignedDecimalText) {
  const std::pair<const char*, std::optional<int64_t>> cases[] = {
      {"123", 123},
      {"+123", 123},
      {"-5", -5},
      {"0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"12a", std::nullopt},
      {"0x1F", std::nullopt},
      {" 1", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_window_id(text), expected) << text;
  }
}

}  // namespace
}  // namespace tumblora
