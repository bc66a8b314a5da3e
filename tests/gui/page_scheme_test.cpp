// The page's scheme and origin in a real WebKitGTK view: only GET is answered, a path is looked up
// as it is written, and frames of any other origin neither load nor reach the native commands.
// The pages here relax the application's policy (they may fetch, and embed frames from anywhere)
// so that the host's own rules are what is tested.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "gui_support.hpp"
#include "lib/dispatcher.hpp"
#include "platform/gtk_host.hpp"
#include "support/loopback_server.hpp"

namespace tumblora {
namespace {

using testing::GuiHost;
using testing::pump_for;
using testing::pump_until;

constexpr std::string_view kIndex = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta http-equiv="Content-Security-Policy" content="default-src * data: 'unsafe-inline'; script-src 'self'">
<title>Tumblora</title>
<script type="module" crossorigin src="./assets/test-page.js"></script>
</head>
<body><div id="root"></div></body>
</html>
)";

constexpr std::string_view kScript = R"(
document.body.dataset.view = 'toy-box';
)";

PageFileTable relaxed_page_files() {
  static std::deque<std::vector<uint8_t>> storage;
  static const PageFileTable table = [] {
    storage.push_back(testing::brotli_compress(kIndex));
    const auto& index = storage.back();
    storage.push_back(testing::brotli_compress(kScript));
    const auto& script = storage.back();
    return PageFileTable{{"/index.html", index}, {"/assets/test-page.js", script}};
  }();
  return table;
}

class PageSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui.host().set_invoke_handler([this](std::string_view name, const Json& args, Responder) {
      std::lock_guard guard(lock);
      calls.push_back(std::string(name) + " " + dump_compact(args));
      return false;
    });
    gui.start();
  }

  std::vector<std::string> seen_calls() {
    std::lock_guard guard(lock);
    return calls;
  }

  testing::TempProfile profile;
  GuiHost gui{profile.profile(), relaxed_page_files()};
  std::mutex lock;
  std::vector<std::string> calls;
};

TEST_F(PageSchemeTest, OnlyGetIsAnswered) {
  const Json answers = gui.value("main", R"(
    const out = {};
    for (const method of ['GET', 'HEAD', 'POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS']) {
      try {
        const response = await fetch('./index.html', { method });
        const body = method === 'HEAD' ? '' : await response.text();
        out[method] = [response.status, body.includes('<!doctype html>'),
                       response.headers.get('allow')];
      } catch (e) {
        out[method] = String(e);
      }
    }
    return out;)");
  EXPECT_EQ(answers["GET"], Json::parse(R"([200, true, null])")) << answers;
  for (const char* method : {"HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    EXPECT_EQ(answers[method], Json::parse(R"([405, false, "GET"])")) << method << " " << answers;
  }
}

TEST_F(PageSchemeTest, PathsAreLookedUpAsWritten) {
  struct Case {
    const char* address;
    int status;
  };
  const std::vector<Case> cases = {
      {"./index.html", 200},
      {"./index.html?menu", 200},  // the query is not part of the path
      {"./index.html#top", 200},
      {"./index.html%3Fmenu", 404},
      {"./index.html%3fmenu", 404},
      {"./index.html%23top", 404},
      {"./assets%2Ftest-page.js", 404},
      {"./assets/test-page.js", 200},
      // WebKit's own address parser reads an encoded unreserved character as the character
      // before the request is made, so these are the address "index.html" itself (the lookup's
      // own refusal of them is tested on the table).
      {"./index%2Ehtml", 200},
      {"./%69ndex.html", 200},
  };
  for (const auto& c : cases) {
    const Json status =
        gui.value("main", std::string("return (await fetch('") + c.address + "')).status;");
    EXPECT_EQ(status, c.status) << c.address;
  }
}

TEST_F(PageSchemeTest, FramesOfOtherOriginsNeitherLoadNorReachTheCommands) {
  // A page elsewhere that tries to call a command as soon as it runs.
  constexpr std::string_view kCaller = R"(<!doctype html><script>
    window.webkit.messageHandlers.tumblora.postMessage({cmd: 'test_from_frame', args: {}});
  </script>)";
  std::atomic<int> served{0};
  testing::LoopbackServer server;
  server.server().Get("/", [&](const httplib::Request&, httplib::Response& response) {
    ++served;
    response.set_content(std::string(kCaller), "text/html");
  });
  server.start();

  const std::string data_page =
      "data:text/html," + std::string(
                              "%3Cscript%3Ewindow.webkit.messageHandlers.tumblora."
                              "postMessage(%7Bcmd%3A'test_from_frame'%2Cargs%3A%7B%7D%7D)"
                              "%3C%2Fscript%3E");
  const Json sources = Json::array(
      {server.base_url() + "/", data_page, "tumblora://elsewhere/index.html", "about:blank#x"});
  gui.value("main", "for (const src of " + dump_compact(sources) + R"() {
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.append(frame);
    }
    const sandboxed = document.createElement('iframe');
    sandboxed.sandbox = 'allow-scripts';
    sandboxed.srcdoc = '<script>window.webkit.messageHandlers.tumblora.postMessage(' +
        '{cmd: "test_from_frame", args: {}});<\/script>';
    document.body.append(sandboxed);
    return true;)");
  pump_for(std::chrono::milliseconds(1500));

  EXPECT_EQ(served.load(), 0);
  EXPECT_TRUE(seen_calls().empty()) << seen_calls().front();
  // Every frame but the sandboxed one (whose origin is its own) stayed on the empty document of
  // the page's origin.
  const Json frames = gui.value("main", R"(
    return [...document.querySelectorAll('iframe:not([sandbox])')].map((f) => {
      try {
        return f.contentDocument ? f.contentDocument.URL : 'no access';
      } catch (e) {
        return 'no access';
      }
    });)");
  EXPECT_EQ(frames.size(), sources.size());
  for (const auto& frame : frames) {
    EXPECT_TRUE(frame == "about:blank" || frame == "about:blank#x") << frames;
  }
  EXPECT_EQ(platform::page_uri(gui.host(), "main"), "tumblora://localhost/index.html");

  // The page's own calls still arrive.
  gui.value("main",
            "window.webkit.messageHandlers.tumblora.postMessage({cmd: 'test_own', args: {}})"
            ".catch(() => {}); return true;");
  EXPECT_TRUE(pump_until([&] { return !seen_calls().empty(); }));
  EXPECT_EQ(seen_calls(), std::vector<std::string>{"test_own {}"});
}

}  // namespace
}  // namespace tumblora
