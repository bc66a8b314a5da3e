// Usage events: `track_event` is the program's one entry for them. It sends nothing without the
// user's consent, lets through only a fixed list of events and properties with tightly limited
// values, and posts each event once, in a task of its own, to the analytics service.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stores/telemetry_store.hpp"
#include "support/json.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// An event name and the property keys allowed with it (any subset of them).
struct TelemetryEventRule {
  std::string_view event;
  std::span<const std::string_view> keys;
};

std::span<const TelemetryEventRule> telemetry_event_rules();

// Whether one property value may be sent: a boolean, a number of magnitude below 1e9, or a text
// of 1 to 40 bytes made of runs of a-z and 0-9 joined by single "-", "." or "_".
bool allowed_property_value(const Json& value);

// The body to send for this event given the store's data, or nothing when the event is dropped
// (no consent, no installation id, unknown event, or a property that is not allowed).
std::optional<Json> analytics_event_for(const Json& store_data, std::string_view project_key,
                                        std::string_view event, const Json& properties);

// Checks the event and starts its delivery. Never fails, never waits for the network and tells
// the caller nothing. Callable from any thread that does not hold the store's lock.
void track_event(TelemetryStore& store, std::string_view event, const Json& properties) noexcept;

// One event on its way: where it goes and its compact JSON body.
struct AnalyticsDelivery {
  std::string capture_url;
  std::optional<std::filesystem::path> extra_ca_file;
  std::string body;
};

// Posts the event once within the analytics time limit and drops the outcome.
asio::awaitable<void> send_analytics_event(AnalyticsDelivery delivery);

// Events started and not yet finished (delivered, refused, failed or timed out).
size_t events_in_flight();

// For the way out of the program: waits until no event is in flight, but never longer than the
// bound. True when none is left.
bool wait_for_events_in_flight(std::chrono::milliseconds bound);

}  // namespace tumblora
