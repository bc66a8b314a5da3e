/*
 * Keeps the consent decision in memory and on disk, and tells the page whether to ask for it.
 * Loading yields a store with a known consent and a usable first-run time; status is computed from
 * those two, and a change is written to the file under the same lock that guards the data. The
 * page command saves first and publishes the new status after the save has succeeded.
 */
#include "stores/telemetry_store.hpp"

#include <chrono>
#include <limits>

#include "engine/engine.hpp"
#include "support/crypto.hpp"
#include "support/json_store.hpp"

namespace tumblora {

namespace {

constexpr int64_t kAskAfterMs = 86'400'000;

bool known_consent(const Json& consent) {
  return consent.is_string() &&
         (consent == "unasked" || consent == "granted" || consent == "denied");
}

// The unsigned case comes first because the JSON library also reports unsigned numbers as
// integers; without it a value above the signed maximum would wrap to a negative time. Fractions
// give nothing.
std::optional<int64_t> as_int64(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

bool valid_store(const Json& value) {
  return value.is_object() && known_consent(member_or_null(value, "consent")) &&
         as_int64(member_or_null(value, "firstRun")).has_value();
}

// Each of the 16 random bytes becomes two digits, high half first: 0x3f adds "3f", for 32 digits
// in all.
std::string new_install_id() {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string bytes = random_bytes(16);
  std::string id;
  id.reserve(32);
  for (unsigned char byte : bytes) {
    id += kHex[byte >> 4];
    id += kHex[byte & 0x0f];
  }
  return id;
}

// now − then, held at the ends of the range instead of wrapping.
int64_t saturating_difference(int64_t now, int64_t then) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(now, then, &difference)) {
    // With now at 0 or above, the subtraction can only overflow upwards (then is negative);
    // otherwise only downwards.
    return now >= 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return difference;
}

}  // namespace

int64_t unix_time_ms() {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  return since_epoch.count() > 0 ? since_epoch.count() : 0;
}

TelemetryStorePtr load_telemetry_store(const std::filesystem::path& path,
                                       AnalyticsService analytics) {
  auto store = std::make_shared<TelemetryStore>(path, std::move(analytics));
  auto value = read_json_file(path);
  if (value && valid_store(*value)) {
    // The whole parsed object is kept, so unknown keys survive the next save.
    store->data = std::move(*value);
    return store;
  }
  store->data = Json{{"consent", "unasked"}, {"firstRun", unix_time_ms()}};
  (void)save_json_atomic(path, store->data);
  return store;
}

Json telemetry_status_at(const TelemetryStore& store, int64_t now_ms) {
  std::lock_guard guard(store.lock);
  const Json& consent = member_or_null(store.data, "consent");
  const int64_t first_run = as_int64(member_or_null(store.data, "firstRun")).value_or(0);
  // Exactly 86,400,000 ms after the first run already asks, 86,399,999 does not. A clock set back
  // before the first run gives a negative difference and does not ask.
  const bool ask = consent.is_string() && consent == "unasked" &&
                   saturating_difference(now_ms, first_run) > kAskAfterMs - 1;
  return Json{{"consent", consent}, {"ask", ask}};
}

Json telemetry_status(const TelemetryStore& store) {
  return telemetry_status_at(store, unix_time_ms());
}

std::optional<std::string> set_telemetry_consent(TelemetryStore& store, std::string_view consent) {
  std::lock_guard guard(store.lock);
  if (!store.data.is_object()) store.data = Json::object();
  store.data["consent"] = consent;
  if (consent == "granted") {
    // Granting again keeps the existing id; one erased by a refusal is replaced by a new random id
    // at the next grant.
    if (!member_or_null(store.data, "installId").is_string()) {
      store.data["installId"] = new_install_id();
    }
  } else {
    store.data.erase("installId");
  }
  return save_json_atomic(store.path, store.data);
}

CommandAnswer telemetry_consent(Engine& engine, TelemetryStore& store, const std::string& consent) {
  // This is where page input is checked; set_telemetry_consent stores whatever text it is given.
  if (consent != "granted" && consent != "denied") return CommandAnswer::reject("Invalid request");
  if (auto error = set_telemetry_consent(store, consent)) return CommandAnswer::reject(*error);
  // The status takes the store's lock itself, which works because set_telemetry_consent has
  // released it by now; the mutex is not recursive.
  publish_snapshot(engine, Json{{"telemetry", telemetry_status(store)}});
  return CommandAnswer::resolve(nullptr);
}

}  // namespace tumblora
