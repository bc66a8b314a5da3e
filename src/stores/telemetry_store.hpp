// The user's decision about sharing usage data, kept in telemetry.json of the profile folder with
// the time of the first run and, while sharing is granted, an anonymous installation id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_call.hpp"
#include "stores/service_settings.hpp"
#include "support/json.hpp"

namespace tumblora {

struct Engine;

struct TelemetryStore {
  TelemetryStore(std::filesystem::path file, AnalyticsService service)
      : path(std::move(file)), analytics(std::move(service)) {}

  const std::filesystem::path path;
  // Where the usage events of this installation go.
  const AnalyticsService analytics;

  // Guards `data`; held while the file is written, never together with another lock.
  mutable std::mutex lock;
  // {"consent": "unasked" | "granted" | "denied", "firstRun": ms since the epoch, "installId"?}
  // plus whatever other keys the loaded file carried.
  Json data;
};

using TelemetryStorePtr = std::shared_ptr<TelemetryStore>;

// Milliseconds since the Unix epoch; 0 when the clock is before the epoch.
int64_t unix_time_ms();

// Reads telemetry.json; a missing or invalid file is replaced by a fresh "unasked" store that is
// saved at once (a failed save is ignored). Never fails.
TelemetryStorePtr load_telemetry_store(const std::filesystem::path& path,
                                       AnalyticsService analytics = analytics_service_from_build());

// {"ask": bool, "consent": stored consent}: ask only when consent is "unasked" and at least 24
// hours have passed since "firstRun".
Json telemetry_status(const TelemetryStore& store);
Json telemetry_status_at(const TelemetryStore& store, int64_t now_ms);

// Records the consent (creating the installation id on a grant, dropping it otherwise) and saves
// the store; the save's error text when it fails, the change then staying in memory.
std::optional<std::string> set_telemetry_consent(TelemetryStore& store, std::string_view consent);

// Page command telemetry_consent: "granted" or "denied"; publishes the new status.
CommandAnswer telemetry_consent(Engine& engine, TelemetryStore& store, const std::string& consent);

}  // namespace tumblora
