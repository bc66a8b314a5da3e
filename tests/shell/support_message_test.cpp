/*
 * Sends support messages through the real sending code to a loopback HTTP server, then checks the
 * request that arrived and the answer made from the reply. The fixture's route records each
 * request in `seen` and answers with `reply`, both guarded by `lock` because the server and the
 * test use different threads. A test sets the reply first and then calls send(), which blocks
 * until the coroutine on the shared runtime has finished. Teardown lets go of an answer still
 * being held and restores the global timings. The last two tests need no server.
 */
#include "stores/support_message.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/loopback_server.hpp"
#include "support/recording_desktop.hpp"
#include "support/timings.hpp"

namespace tumblora {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackServer;

// Upper bound for a held answer, so the route ends even if nothing releases it.
constexpr auto kGenerous = 30s;
// Serves as both the route on the server and the end of the address posted to, so the two cannot
// drift apart.
const std::string kMailbox = "/ajax/help@tumblora.app";
const std::string kPage = "https://tumblora.app/support";

// Read at run time because the request names the machine type, for example x86_64, and the
// expected body has to match wherever the tests run.
std::string machine() {
  utsname names{};
  ::uname(&names);
  return names.machine;
}

// The defaults describe a plain 200 JSON answer, so a case names only what differs.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  bool never = false;  // hold the answer until the test ends
};

struct Seen {
  std::string body;
  std::string referer;
  std::string content_type;
};

class SupportMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server().Post(kMailbox, [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock guard(lock);
      seen.push_back(
          {req.body, req.get_header_value("Referer"), req.get_header_value("Content-Type")});
      // Copied under the lock, so a later answer_with() cannot change an answer that is already
      // under way.
      const Reply answer = reply;
      // wait_for() gives up the lock while it waits, so requests() and TearDown() can still take
      // it. The predicate covers a release that came before the wait began.
      if (answer.never) released.wait_for(guard, kGenerous, [this] { return done; });
      res.status = answer.status;
      res.set_content(answer.body, answer.content_type);
    });
    server.start();
  }
  void TearDown() override {
    {
      // Set under the lock so that the route cannot miss the change between testing `done` and
      // going to sleep.
      std::lock_guard guard(lock);
      done = true;
    }
    released.notify_all();
    timings() = saved_timings;
  }

  // An empty url means the loopback server. get() blocks the test thread and rethrows an exception
  // that left the coroutine.
  CommandAnswer send(std::string email, std::string message, std::string url = {}) {
    SupportService service{url.empty() ? server.base_url() + kMailbox : url, kPage, std::nullopt};
    auto task =
        send_support_message(std::move(service), "0.3.5", std::move(email), std::move(message));
    return asio::co_spawn(Runtime::shared().io(), std::move(task), asio::use_future).get();
  }
  void answer_with(Reply next) {
    std::lock_guard guard(lock);
    reply = std::move(next);
  }
  std::vector<Seen> requests() {
    std::lock_guard guard(lock);
    return seen;
  }

  // Captured when the fixture is built, before a test body can change the limits.
  Timings saved_timings = timings();
  LoopbackServer server;
  std::mutex lock;
  std::condition_variable released;
  bool done = false;
  Reply reply;
  std::vector<Seen> seen;
};

TEST_F(SupportMessageTest, TheRequestCarriesTheTrimmedFieldsAndTheReferer) {
  answer_with({.body = R"({"success":true})"});
  // The bytes C2 A0 are a no-break space and E3 80 80 an ideographic space. Both are trimmed along
  // with the ASCII white space, while the spaces inside the message stay.
  const auto answer = send("\xC2\xA0 user@example.org\t", "\n  It stopped spinning.\xE3\x80\x80 ");
  EXPECT_TRUE(answer.resolved) << answer.error;
  EXPECT_TRUE(answer.value.is_null());
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  // The whole text is compared, which fixes the key order too. The raw string needs the x
  // delimiter because "(app)" followed by a quote would end a plain one.
  const std::string expected = std::string(R"x({"_subject":"Tumblora support (app)",)x") +
                               "\"app\":\"Tumblora 0.3.5 \xC2\xB7 linux " + machine() +
                               R"(","email":"user@example.org","message":"It stopped spinning."})";
  EXPECT_EQ(sent[0].body, expected);
  EXPECT_EQ(sent[0].referer, kPage);
  EXPECT_EQ(sent[0].content_type, "application/json");
}

TEST_F(SupportMessageTest, TheServiceAnswerDecidesTheOutcome) {
  struct Case {
    std::string name;
    Reply reply;
    std::optional<std::string> error;  // nothing: sent
  };
  // The body decides, not the status: a 500 with success true counts as sent. Only true and the
  // text "true" mean success; 1 and "yes" do not. A refusal shows the service's message when that
  // is text with something other than white space in it, and the general sentence otherwise. A
  // body that is not JSON, or is too large as with the 2 MiB pad, is a decoding error even if it
  // says success.
  const std::vector<Case> cases = {
      {"success true", {.body = R"({"success":true})"}, std::nullopt},
      {"success text", {.body = R"({"success":"true"})"}, std::nullopt},
      {"500 with success", {.status = 500, .body = R"({"success":true})"}, std::nullopt},
      {"success false", {.body = R"({"success":false})"}, "Couldn't send. Try again later."},
      {"success other text", {.body = R"({"success":"yes"})"}, "Couldn't send. Try again later."},
      {"success one", {.body = R"({"success":1})"}, "Couldn't send. Try again later."},
      {"refusal with message",
       {.status = 422, .body = R"({"success":false,"message":"Please confirm your email."})"},
       "Please confirm your email."},
      {"message not text", {.body = R"({"message":5})"}, "Couldn't send. Try again later."},
      {"empty message",
       {.body = R"({"success":"false","message":""})"},
       "Couldn't send. Try again later."},
      {"blank message",
       {.body = "{\"message\":\" \\n\\u3000\"}"},
       "Couldn't send. Try again later."},
      {"not an object", {.body = R"([true])"}, "Couldn't send. Try again later."},
      {"html page",
       {.status = 502,
        .body = "<html><body>Bad gateway</body></html>",
        .content_type = "text/html"},
       "error decoding response body"},
      {"empty body", {.body = ""}, "error decoding response body"},
      {"oversized answer",
       {.body = R"({"success":true,"pad":")" + std::string(2 << 20, 'x') + "\"}"},
       "error decoding response body"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer_with(c.reply);
    const auto answer = send("a@b", "hello");
    if (c.error) {
      EXPECT_FALSE(answer.resolved);
      EXPECT_EQ(answer.error, *c.error);
    } else {
      EXPECT_TRUE(answer.resolved) << answer.error;
      EXPECT_TRUE(answer.value.is_null());
    }
  }
}

TEST_F(SupportMessageTest, NoAnswerWithinTheLimitIsAConnectionFailure) {
  timings().support_request_limit = 300ms;
  // The held answer would be a success, so only the 300 ms limit can make this fail.
  answer_with({.body = R"({"success":true})", .never = true});
  const auto answer = send("a@b", "hello");
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.error, "Couldn't send. Check your connection and try again.");
}

TEST_F(SupportMessageTest, AnUnreachableServiceIsAConnectionFailure) {
  std::string closed;
  {
    // Starting and then destroying a server yields an address that was valid a moment ago and that
    // nobody listens on now.
    LoopbackServer gone;
    gone.start();
    closed = gone.base_url() + kMailbox;
  }
  const auto answer = send("a@b", "hello", closed);
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.error, "Couldn't send. Check your connection and try again.");
}

TEST_F(SupportMessageTest, MissingAddressOrMessageIsRefusedBeforeSending) {
  answer_with({.body = R"({"success":true})"});
  struct Case {
    std::string name;
    std::string email;
    std::string message;
    bool passes;
  };
  // The message limit is 10,000 bytes after trimming. 2 + 10,000 + 1 bytes pass because the three
  // outer ones are white space, while 5,001 two-byte characters make 10,002 bytes and are refused.
  // For the email, an at sign is enough.
  const std::vector<Case> cases = {
      {"no at sign", "user.example.org", "hello", false},
      {"empty email", "", "hello", false},
      {"only white space", "a@b", " \t\n\xC2\xA0\xE2\x80\x83", false},
      {"empty message", "a@b", "", false},
      {"10000 ascii", "a@b", std::string(10'000, 'x'), true},
      {"10000 ascii inside white space", "a@b", "  " + std::string(10'000, 'x') + "\n", true},
      {"10001 ascii", "a@b", std::string(10'001, 'x'), false},
      {"5001 two-byte characters", "a@b",
       [] {
         std::string text;
         for (int i = 0; i < 5001; ++i) text += "\xC3\xA9";
         return text;
       }(),
       false},
      {"at sign alone", "@", "x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests add up over the cases, so each case compares with the count just before it.
    const size_t before = requests().size();
    const auto answer = send(c.email, c.message);
    if (c.passes) {
      EXPECT_TRUE(answer.resolved) << answer.error;
      EXPECT_EQ(requests().size(), before + 1);
    } else {
      EXPECT_FALSE(answer.resolved);
      EXPECT_EQ(answer.error, "Add your email and a message.");
      EXPECT_EQ(requests().size(), before);
    }
  }
}

TEST(SupportCommand, RefusesAnIncompleteMessageWithoutTheNetwork) {
  AppHandle app(std::make_shared<testing::RecordingDesktop>());
  // "nobody" has no at sign, so the command answers before it needs a service, and no server is
  // set up.
  auto task = app_send_support(app, "nobody", "hello");
  const auto answer =
      asio::co_spawn(Runtime::shared().io(), std::move(task), asio::use_future).get();
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.error, "Add your email and a message.");
}

TEST(SupportText, TrimsUnicodeWhiteSpaceOnly) {
  // A hex escape runs on as long as hex digits follow, so the visible letter here is x; an "a"
  // after \x8B would be read as part of the escape.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  a b  ", "a b"},
      {"\xE2\x80\xA8x\xE2\x80\x89", "x"},  // line separator, thin space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // a zero-width space is not white space
      {"\xC2\x85\x0Bx\x0C\r", "x"},
      {"   ", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

}  // namespace
}  // namespace tumblora
