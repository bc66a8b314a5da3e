/*
 * Exercises the HTTP client against a real server running inside the test process. The fixture
 * registers a set of routes and starts the server, then a test performs requests and inspects the
 * result: status, headers and body on success, or a failure kind with its text. Slow and stalling
 * routes provoke the time limits and cancellation. The last test sets up its own TLS server to
 * check certificate trust.
 */
#include "support/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <thread>

#include "support/loopback_server.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;

// Members are destroyed in reverse order of declaration, so let_go outlives the server whose
// handlers read it. Keep it declared before the server.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server.server();
    s.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello world", "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    // The target is a working route, so a client that followed the redirect would come back with
    // 200 and "hello world" instead of 301.
    s.Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 301;
      res.set_header("Location", "/hello");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100'000, 'x'), "application/octet-stream");
    });
    // Sends "start", then one byte about every 50 ms until the offset passes 200, which takes
    // around ten seconds. That leaves ample time for a deadline or a cancel to hit a transfer that
    // is still moving.
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) sink.write("start", 5);
        std::this_thread::sleep_for(50ms);
        if (offset > 200) {
          sink.done();
          return true;
        }
        sink.write(".", 1);
        return true;
      });
    });
    // Half of the announced body, then nothing until the test lets go.
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first call sends 500 of the 1000 announced bytes. The next
                                 // call arrives with offset 500 and falls into the wait below.
                                 if (offset == 0) {
                                   const std::string half(500, 'x');
                                   sink.write(half.data(), half.size());
                                   return true;
                                 }
                                 while (!let_go.load()) std::this_thread::sleep_for(20ms);
                                 // Returning false makes the server abandon the response, so the
                                 // unfinished body is not completed after the test.
                                 return false;
                               });
    });
    // Joins header and body into one reply, so a single comparison proves that both arrived.
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("X-Test") + ":" + req.body, "text/plain");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    // Started last, so that the routes are in place before a request can come in.
    server.start();
  }

  std::string url(const char* path) const { return server.base_url() + path; }

  // Runs before the members are destroyed. Without it a handler waiting in "/stall" would loop
  // forever; with it the handler wakes within about 20 ms.
  void TearDown() override { let_go.store(true); }

  // Atomic because the test thread writes it while a server thread reads it.
  std::atomic<bool> let_go{false};
  testing::LoopbackServer server;
  HttpClient client;
};

TEST_F(HttpClientTest, GetCollectsBodyAndHeaders) {
  const auto result = client.perform({.url = url("/hello")});
  ASSERT_TRUE(result.ok()) << result.error_text;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "hello world");
  EXPECT_EQ(result.header("content-type"), "text/plain");
}

TEST_F(HttpClientTest, StatusReachesHandlerBeforeAnyBody) {
  std::string seen_body;
  long seen_status = 0;
  // Returning false from on_headers ends the transfer as refused. The 404 is therefore seen by the
  // handler, while its text "nope" never gets to on_chunk.
  HttpHandlers handlers{.on_headers =
                            [&](long status, const HttpHeaders&) {
                              seen_status = status;
                              return status == 200;
                            },
                        .on_chunk =
                            [&](std::string_view chunk) {
                              seen_body.append(chunk);
                              return true;
                            }};
  const auto result = client.perform({.url = url("/missing")}, handlers);
  EXPECT_EQ(result.failure, HttpFailure::refused);
  EXPECT_EQ(seen_status, 404);
  EXPECT_TRUE(seen_body.empty());
}

TEST_F(HttpClientTest, RedirectIsNeverFollowed) {
  const auto result = client.perform({.url = url("/moved")});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.status, 301);
  EXPECT_EQ(result.header("location"), "/hello");
}

TEST_F(HttpClientTest, BodyLimitStopsTheTransfer) {
  // The limit is inclusive: 100,000 bytes fail against a limit of 1000 but pass when the limit is
  // exactly 100,000.
  const auto result = client.perform({.url = url("/big"), .max_body_bytes = 1000});
  EXPECT_EQ(result.failure, HttpFailure::too_large);
  const auto whole = client.perform({.url = url("/big"), .max_body_bytes = 100'000});
  EXPECT_TRUE(whole.ok());
  EXPECT_EQ(whole.body.size(), 100'000u);
}

TEST_F(HttpClientTest, WholeRequestTimeLimit) {
  // Bytes keep arriving every 50 ms, so this is no stall; the deadline for the whole request is
  // what ends it.
  const auto result = client.perform({.url = url("/slow"), .timeout = 300ms});
  EXPECT_EQ(result.failure, HttpFailure::timed_out);
}

// Without a limit on the whole request, a transfer that stops moving mid-body gives up after the
// stall limit instead of hanging on; one that moves is not cut short.
TEST_F(HttpClientTest, AStalledTransferGivesUpAfterTheStallLimit) {
  // A timeout of 0 switches the whole-request limit off, leaving the stall limit to act alone.
  const auto stalled =
      client.perform({.url = url("/stall"), .timeout = 0ms, .stall_limit = 1000ms});
  EXPECT_EQ(stalled.failure, HttpFailure::timed_out);
  // What arrived before the failure is kept in the result, here the first half of the body.
  EXPECT_EQ(stalled.body, std::string(500, 'x'));
  // Both time limits report timed_out, so the text is what shows that the stall limit fired.
  EXPECT_NE(stalled.error_text.find("too slow"), std::string::npos) << stalled.error_text;

  const auto moving = client.perform({.url = url("/big"), .timeout = 0ms, .stall_limit = 1000ms});
  EXPECT_TRUE(moving.ok()) << moving.error_text;
  EXPECT_EQ(moving.body.size(), 100'000u);
}

TEST_F(HttpClientTest, CancelStopsAStreamingBody) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The flag is set from inside the first chunk, when the transfer is surely under way. The
  // handler still returns true, so the flag and not a refusal stops it.
  HttpHandlers handlers{.on_chunk = [&](std::string_view) {
    cancel->store(true);
    return true;
  }};
  const auto result = client.perform({.url = url("/slow"), .cancel = cancel}, handlers);
  EXPECT_EQ(result.failure, HttpFailure::cancelled);
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders) {
  const auto result = client.perform(
      {.method = "POST", .url = url("/echo"), .headers = {{"X-Test", "yes"}}, .body = "{\"a\":1}"});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.body, "yes:{\"a\":1}");
}

TEST_F(HttpClientTest, ResponseWithoutBodyStillReportsStatus) {
  long seen = 0;
  // A 204 reply has no body, so the status must be reported without a first chunk to trigger it.
  const auto result =
      client.perform({.url = url("/empty")}, {.on_headers = [&](long status, auto&) {
                       seen = status;
                       return true;
                     }});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(seen, 204);
}

TEST_F(HttpClientTest, RefusedConnectionIsATransportFailure) {
  // Expects no listener on port 1 of the local machine, so the connection fails before any HTTP
  // status exists.
  const std::string closed = "http://127.0.0.1:1/x";
  const auto result = client.perform({.url = closed});
  EXPECT_EQ(result.failure, HttpFailure::transport);
  EXPECT_FALSE(result.error_text.empty());
}

TEST_F(HttpClientTest, AsyncTransferCompletesOnTheCallersExecutor) {
  boost::asio::io_context io;
  HttpRequest request{.url = url("/hello")};
  // The use_future token turns completion into a future, so the test thread can wait with get().
  auto future = client.async_perform(std::move(request), {}, boost::asio::use_future);
  std::thread runner([&] {
    // The guard counts as work; without it run_for would return at once on an idle context.
    auto guard = boost::asio::make_work_guard(io);
    io.run_for(5s);
  });
  const auto result = future.get();
  // Ends run_for early, so that join() need not wait out the five seconds.
  io.stop();
  runner.join();
  EXPECT_EQ(result.body, "hello world");
}

TEST(HttpsClient, TrustsOnlyTheGivenAuthority) {
  testing::TempFolder folder;
  const auto tls = testing::make_test_tls(folder.path());
  testing::LoopbackServer server(tls);
  server.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure", "text/plain");
  });
  server.start();
  // The same server is asked twice and only the given authority differs, so the second failure
  // comes from the certificate check. It is reported as a transport failure, like a refused
  // connection.
  const auto trusted = HttpClient(tls.ca_certificate).perform({.url = server.base_url() + "/ok"});
  ASSERT_TRUE(trusted.ok()) << trusted.error_text;
  EXPECT_EQ(trusted.body, "secure");
  const auto untrusted = HttpClient().perform({.url = server.base_url() + "/ok"});
  EXPECT_EQ(untrusted.failure, HttpFailure::transport);
}

}  // namespace
}  // namespace tumblora
