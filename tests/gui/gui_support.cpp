/*
 * Gives GUI tests a small brotli-compressed page, ways to turn the GTK main loop from the test
 * itself, and a host whose windows run JavaScript. Waiting goes through pump_until: start,
 * wait_for_page and run turn the loop there until the awaited state appears or the time is up. A
 * test builds a GuiHost, calls start, then uses run or value on a window by its label.
 */
#include "gui_support.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <deque>

#include "platform/gtk_host.hpp"

namespace tumblora::testing {

namespace {

constexpr std::string_view kTestIndex = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'none'; object-src 'none'; base-uri 'none'">
<title>Tumblora</title>
<script type="module" crossorigin src="./assets/test-page.js"></script>
</head>
<body><div id="root"></div></body>
</html>
)";

// The view mark is set last, so wait_for_page finds data-view only after window.twirlo has been
// set.
constexpr std::string_view kTestScript = R"(
if (window.__TUMBLORA_BRIDGE__) window.twirlo = { bridge: window.__TUMBLORA_BRIDGE__ };
document.body.dataset.view =
    new URLSearchParams(window.location.search).has('menu') ? 'quick-controls' : 'toy-box';
)";

// Keeps the compressed bytes alive for the tables that point at them.
std::deque<std::vector<uint8_t>>& page_storage() {
  static std::deque<std::vector<uint8_t>> storage;
  return storage;
}

}  // namespace

std::vector<uint8_t> brotli_compress(std::string_view data) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  // Holds the buffer's capacity going in and the compressed length coming out, to which the buffer
  // is then cut.
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

PageFileTable test_page_files() {
  static const PageFileTable table = [] {
    auto& storage = page_storage();
    storage.push_back(brotli_compress(kTestIndex));
    // Growing a deque at its end leaves references to its elements valid, so index still holds
    // after the second push_back; a vector could move it.
    const auto& index = storage.back();
    storage.push_back(brotli_compress(kTestScript));
    const auto& script = storage.back();
    return PageFileTable{{"/index.html", index}, {"/assets/test-page.js", script}};
  }();
  return table;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    // A short timer keeps the iteration from blocking past the deadline.
    bool fired = false;
    // The timer writes to a flag on this iteration's stack, so one that has not fired must be
    // removed before the flag goes. One that has fired removed itself and must not be removed
    // again.
    const guint wake = g_timeout_add(
        20,
        [](gpointer data) {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &fired);
    g_main_context_iteration(nullptr, TRUE);
    if (!fired) g_source_remove(wake);
  }
  return true;
}

void pump_for(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // The doubled limit leaves the end to the predicate: for 100 ms it turns true at 100, well
  // before the limit at 200.
  pump_until([&] { return std::chrono::steady_clock::now() >= end; }, duration * 2);
}

// The context is built first because the host takes it in its settings, and app_ needs the host;
// the order of the members in the class keeps this so.
GuiHost::GuiHost(const std::filesystem::path& profile, PageFileTable page_files)
    : context_(std::make_shared<const Context>(build_context(std::move(page_files)))),
      host_([&] {
        platform::HostSettings settings;
        settings.context = context_;
        const auto folder = profile / "webview";
        settings.website_data_folder = [folder] { return folder; };
        settings.open_links_with_system = false;
        return platform::make_gtk_host(std::move(settings));
      }()),
      app_(host_) {
  app_.set_context(context_);
}

GuiHost::~GuiHost() = default;

void GuiHost::start() {
  host_->start(nullptr);
  EXPECT_TRUE(pump_until([&] { return host_->has_window("main"); }));
  EXPECT_TRUE(wait_for_page("main"));
}

bool GuiHost::open_window(const std::string& label, const std::string& url) {
  WindowConfig config = *context_->window_config("main");
  config.label = label;
  config.url = url;
  return host_->create_window(config);
}

bool GuiHost::wait_for_page(const std::string& label) {
  // A failed run counts as not ready yet and is tried again. Each try pumps the loop itself,
  // inside this wait.
  return pump_until([&] {
    const auto result = run(label,
                            "return document.readyState === 'complete' && "
                            "!!document.querySelector('[data-view]');");
    return result.ok && result.value == true;
  });
}

ScriptResult GuiHost::run(const std::string& label, const std::string& body) {
  std::optional<ScriptResult> result;
  platform::run_page_function(*host_, label, body, [&](bool ok, std::string text) {
    ScriptResult r;
    r.ok = ok;
    if (ok) {
      r.value = Json::parse(text);
    } else {
      r.error = text;
    }
    result = std::move(r);
  });
  if (!pump_until([&] { return result.has_value(); })) return {false, nullptr, "timed out"};
  return *result;
}

Json GuiHost::value(const std::string& label, const std::string& body) {
  const auto result = run(label, body);
  // A failed script marks the test as failed but does not stop it.
  EXPECT_TRUE(result.ok) << result.error;
  return result.value;
}

}  // namespace tumblora::testing
