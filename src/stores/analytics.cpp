/*
 * Turns a usage event into one HTTP POST, provided consent, name and properties all pass. The
 * check reads the store under its lock and builds the body; what the delivery needs then moves
 * into a spawned task, which does not hold that lock while it uses the network. A process-wide
 * counter follows each event from just before its task starts until the task is gone, so the way
 * out of the program can wait for it to reach zero. Errors are swallowed both in the caller's part
 * and in the task.
 */
#include "stores/analytics.hpp"

#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "support/http_client.hpp"
#include "support/timings.hpp"

namespace tumblora {

namespace {

constexpr std::array<std::string_view, 3> kAppStarted{"version", "platform", "arch"};
constexpr std::array<std::string_view, 2> kSessionEnded{"minutes", "toys"};
constexpr std::array<std::string_view, 2> kToyAdded{"type", "from"};
constexpr std::array<std::string_view, 1> kTypeOnly{"type"};
constexpr std::array<std::string_view, 3> kPlaySummary{"type", "presses", "minutes"};
constexpr std::array<std::string_view, 1> kEngineRestarted{"automatic"};
constexpr std::array<std::string_view, 1> kEngineFailed{"reason"};

constexpr std::array<TelemetryEventRule, 9> kRules{{
    {"app_started", kAppStarted},
    {"session_ended", kSessionEnded},
    {"toy_added", kToyAdded},
    {"toy_removed", kTypeOnly},
    {"play_summary", kPlaySummary},
    {"design_saved", kTypeOnly},
    {"engine_restarted", kEngineRestarted},
    {"engine_failed", kEngineFailed},
    {"download_failed", kTypeOnly},
}};

constexpr size_t kMaxTextBytes = 40;
constexpr double kNumberLimit = 1'000'000'000.0;

bool run_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool separator(char c) {
  return c == '-' || c == '.' || c == '_';
}

bool allowed_text(std::string_view text) {
  if (text.empty() || text.size() > kMaxTextBytes) return false;
  // True right after a letter or digit, the only place where a separator may stand: "1.2.3" and
  // "x86_64" pass, "1..2" fails at the second dot and "1." fails at the end. Capitals fail too.
  bool after_run_character = false;
  for (char c : text) {
    if (run_character(c)) {
      after_run_character = true;
    } else if (separator(c) && after_run_character) {
      after_run_character = false;
    } else {
      return false;
    }
  }
  return after_run_character;
}

const TelemetryEventRule* rule_for(std::string_view event) {
  for (const auto& rule : kRules) {
    if (rule.event == event) return &rule;
  }
  return nullptr;
}

bool allowed_key(const TelemetryEventRule& rule, std::string_view key) {
  for (auto allowed : rule.keys) {
    if (allowed == key) return true;
  }
  return false;
}

// Counts the events between their start and the end of their task.
struct InFlight {
  std::mutex lock;
  std::condition_variable idle;
  size_t count = 0;
};

InFlight& in_flight() {
  // Never destroyed: a delivery may still finish while the process runs its exit handlers.
  static InFlight* state = new InFlight();
  return *state;
}

// Holds one count in `in_flight()`. A move hands the count over and disarms the source, so each
// count is given back once, however often the token changes hands on its way into the task.
class InFlightToken {
 public:
  InFlightToken() {
    std::lock_guard guard(in_flight().lock);
    ++in_flight().count;
  }
  InFlightToken(InFlightToken&& other) noexcept : active_(other.active_) { other.active_ = false; }
  InFlightToken(const InFlightToken&) = delete;
  InFlightToken& operator=(const InFlightToken&) = delete;
  InFlightToken& operator=(InFlightToken&&) = delete;
  ~InFlightToken() {
    if (!active_) return;
    auto& state = in_flight();
    std::lock_guard guard(state.lock);
    if (--state.count == 0) state.idle.notify_all();
  }

 private:
  bool active_ = true;
};

// The token is a parameter so that it lives in the coroutine's frame: its count is given back when
// the frame is destroyed, whether the send has ended or the task is dropped before that.
asio::awaitable<void> deliver(AnalyticsDelivery delivery, InFlightToken token) {
  (void)token;
  co_await send_analytics_event(std::move(delivery));
}

}  // namespace

std::span<const TelemetryEventRule> telemetry_event_rules() {
  return kRules;
}

bool allowed_property_value(const Json& value) {
  if (value.is_boolean()) return true;
  if (value.is_string()) return allowed_text(value.get_ref<const std::string&>());
  // The comparison also refuses NaN and infinity, since neither is below the limit.
  if (value.is_number()) return std::fabs(value.get<double>()) < kNumberLimit;
  return false;
}

std::optional<Json> analytics_event_for(const Json& store_data, std::string_view project_key,
                                        std::string_view event, const Json& properties) {
  const Json& consent = member_or_null(store_data, "consent");
  if (!consent.is_string() || consent != "granted") return std::nullopt;
  const Json& install_id = member_or_null(store_data, "installId");
  if (!install_id.is_string()) return std::nullopt;
  const TelemetryEventRule* rule = rule_for(event);
  if (!rule || !properties.is_object()) return std::nullopt;
  for (const auto& [key, value] : properties.items()) {
    // One bad property drops the whole event; it is not sent with that property left out.
    if (!allowed_key(*rule, key) || !allowed_property_value(value)) return std::nullopt;
  }
  Json sent = properties;
  // Set after the check because no rule lists these two keys: a caller passing one would have its
  // event dropped.
  sent["$process_person_profile"] = false;
  sent["$geoip_disable"] = true;
  return Json{{"api_key", project_key},
              {"distinct_id", install_id},
              {"event", event},
              {"properties", std::move(sent)}};
}

void track_event(TelemetryStore& store, std::string_view event, const Json& properties) noexcept {
  try {
    std::lock_guard guard(store.lock);
    auto body = analytics_event_for(store.data, store.analytics.project_key, event, properties);
    if (!body) return;
    AnalyticsDelivery delivery{store.analytics.capture_url, store.analytics.extra_ca_file,
                               dump_compact(*body)};
    // Counted before the spawn, so a wait that starts once `track_event` has returned cannot miss
    // the event. If the spawn throws, the token's destructor takes the count back.
    InFlightToken token;
    Runtime::shared().spawn(deliver(std::move(delivery), std::move(token)));
  } catch (...) {
    // A usage event is never worth a failure of its caller.
  }
}

asio::awaitable<void> send_analytics_event(AnalyticsDelivery delivery) {
  try {
    const HttpClient client(delivery.extra_ca_file);
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(delivery.capture_url);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(delivery.body);
    request.timeout = timings().analytics_request_limit;
    // The answer is dropped unread.
    HttpHandlers handlers;
    handlers.on_chunk = [](std::string_view) { return true; };
    HttpResult result =
        co_await client.async_perform(std::move(request), std::move(handlers), asio::use_awaitable);
    (void)result;
  } catch (...) {
    // Nothing about a usage event is reported, its failures included.
  }
}

size_t events_in_flight() {
  std::lock_guard guard(in_flight().lock);
  return in_flight().count;
}

bool wait_for_events_in_flight(std::chrono::milliseconds bound) {
  auto& state = in_flight();
  std::unique_lock guard(state.lock);
  // The result is the condition at the end of the wait: false means the bound passed with events
  // still running. The wait releases the lock meanwhile, which the tokens need to lower the count.
  return state.idle.wait_for(guard, bound, [&] { return state.count == 0; });
}

}  // namespace tumblora
