/*
 * Loads, changes and saves the telemetry consent store in a temporary folder, comparing the file
 * on disk with the data in memory. Loading keeps a valid file as it is and replaces an invalid or
 * absent one with a fresh, unasked store. A decision changes the memory first, then saves, and
 * publishes an engine snapshot only if the save succeeded; the recording desktop collects those
 * snapshots. Tests that need a given state write the file before load(), and a second load() plays
 * the part of the next start. Direct reads of the store's data are made under its lock.
 */
#include "stores/telemetry_store.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "engine/engine.hpp"
#include "support/json_store.hpp"
#include "support/recording_desktop.hpp"
#include "support/temp_profile.hpp"

namespace tumblora {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::RecordingDesktop;
using testing::TempFolder;
using testing::write_text;

// 24 * 60 * 60 * 1000 milliseconds, the unit of firstRun.
constexpr int64_t kDay = 86'400'000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class TelemetryStoreTest : public ::testing::Test {
 protected:
  fs::path file() const { return folder.path() / "telemetry.json"; }
  // Reads the disk anew on each call, so it shows what was saved and not what the store holds. The
  // result is dereferenced unchecked: the file must already contain valid JSON.
  Json file_json() const { return *read_json_file(file()); }
  TelemetryStorePtr load() { return load_telemetry_store(file(), AnalyticsService{}); }

  TempFolder folder;
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  // Members are initialized in the order they are declared, so the folder and desktop used here
  // have to stay above the engine.
  EnginePtr engine = create_engine(AppHandle(desktop), folder.path());
};

TEST_F(TelemetryStoreTest, FirstStartCreatesAnUnaskedStore) {
  // The times before and after load() bracket the stored one, which allows an exact check without
  // a fake clock.
  const int64_t before = unix_time_ms();
  auto store = load();
  const int64_t after = unix_time_ms();

  const Json saved = file_json();
  // Two keys only: an install id is not made before consent is granted.
  ASSERT_EQ(saved.size(), 2u) << saved;
  EXPECT_EQ(saved["consent"], "unasked");
  ASSERT_TRUE(saved["firstRun"].is_number_integer());
  EXPECT_GE(saved["firstRun"].get<int64_t>(), before);
  EXPECT_LE(saved["firstRun"].get<int64_t>(), after);
  EXPECT_EQ(read_text(file()), dump_compact(saved));
  EXPECT_EQ(dump_compact(telemetry_status(*store)), R"({"ask":false,"consent":"unasked"})");
}

TEST_F(TelemetryStoreTest, InvalidFilesAreResetToUnasked) {
  // The consent must be one of the three lower-case texts, and firstRun a JSON integer that fits
  // 64 signed bits. So 1.0 is refused as well as 1.5, and 9223372036854775808 is one above the
  // largest value. A leading byte order mark also makes the file invalid.
  const std::vector<std::string> invalid = {
      "",
      "not json",
      "[]",
      "\"granted\"",
      R"({"firstRun":1})",
      R"({"consent":"granted"})",
      R"({"consent":"maybe","firstRun":1})",
      R"({"consent":"Granted","firstRun":1})",
      R"({"consent":null,"firstRun":1})",
      R"({"consent":"granted","firstRun":1.5,"installId":"0123456789abcdef0123456789abcdef"})",
      R"({"consent":"granted","firstRun":1.0})",
      R"({"consent":"granted","firstRun":"1"})",
      R"({"consent":"granted","firstRun":9223372036854775808})",
      "\xEF\xBB\xBF{\"consent\":\"granted\",\"firstRun\":1}",
  };
  for (const auto& text : invalid) {
    SCOPED_TRACE(text);
    write_text(file(), text);
    auto store = load();
    const Json saved = file_json();
    EXPECT_EQ(saved["consent"], "unasked");
    // The reset drops the old install id even where the file held a well-formed one.
    EXPECT_FALSE(saved.contains("installId"));
    EXPECT_GT(saved["firstRun"].get<int64_t>(), 0);
    std::lock_guard guard(store->lock);
    EXPECT_TRUE(json_strict_equal(store->data, saved));
  }
}

TEST_F(TelemetryStoreTest, ValidFilesLoadAsReadAndAreNotRewritten) {
  // The uneven spacing would be lost in a rewrite, so comparing the text shows that none took
  // place. Negative and extreme first runs, unknown keys, a grant without an id and a denial with
  // one are all accepted.
  const std::vector<std::string> valid = {
      R"( {"consent": "granted", "firstRun": -5, "installId": "abc", "extra": [1, {"b": 2}]} )",
      R"({"consent":"granted","firstRun":9223372036854775807})",
      R"({"consent":"denied","firstRun":-9223372036854775808,"installId":"kept"})",
      R"({"consent":"unasked","firstRun":0})",
  };
  for (const auto& text : valid) {
    SCOPED_TRACE(text);
    write_text(file(), text);
    auto store = load();
    EXPECT_EQ(read_text(file()), text);
    std::lock_guard guard(store->lock);
    EXPECT_TRUE(json_strict_equal(store->data, *parse_json_limited(text)));
  }
}

TEST_F(TelemetryStoreTest, UnknownKeysAreWrittenBackWithTheNextSave) {
  write_text(file(), R"({"consent":"unasked","firstRun":7,"extra":{"z":1,"a":[true]}})");
  auto store = load();
  ASSERT_EQ(set_telemetry_consent(*store, "denied"), std::nullopt);
  // Keys are written in alphabetical order at each level: "extra" moves before "firstRun", and
  // inside it "a" before "z".
  EXPECT_EQ(read_text(file()), R"({"consent":"denied","extra":{"a":[true],"z":1},"firstRun":7})");
}

TEST_F(TelemetryStoreTest, ConsentLifecycleKeepsThenReplacesTheInstallId) {
  write_text(file(), R"({"consent":"unasked","firstRun":1000})");
  auto store = load();
  const std::regex hex32("[0-9a-f]{32}");

  EXPECT_TRUE(telemetry_consent(*engine, *store, "granted").resolved);
  const std::string first_id = file_json()["installId"];
  EXPECT_TRUE(std::regex_match(first_id, hex32)) << first_id;
  EXPECT_EQ(file_json()["consent"], "granted");
  EXPECT_EQ(file_json()["firstRun"], 1000);

  // Granting again keeps the id, so a repeated answer does not make a new installation.
  EXPECT_TRUE(telemetry_consent(*engine, *store, "granted").resolved);
  EXPECT_EQ(file_json()["installId"], first_id);

  EXPECT_TRUE(telemetry_consent(*engine, *store, "denied").resolved);
  // Denying removes the id from the file, which is why the next grant has to create a different
  // one.
  EXPECT_EQ(read_text(file()), R"({"consent":"denied","firstRun":1000})");

  EXPECT_TRUE(telemetry_consent(*engine, *store, "granted").resolved);
  const std::string second_id = file_json()["installId"];
  EXPECT_TRUE(std::regex_match(second_id, hex32)) << second_id;
  EXPECT_NE(second_id, first_id);

  // Each accepted decision published the status, with the version rising by one.
  const auto published = desktop->events_named("engine:snapshot");
  // The repeated grant left the id and consent as they were but is still published, so there are
  // four snapshots, not three.
  ASSERT_EQ(published.size(), 4u);
  EXPECT_EQ(dump_compact(published[2].payload["telemetry"]), R"({"ask":false,"consent":"denied"})");
  EXPECT_EQ(dump_compact(published[3].payload["telemetry"]),
            R"({"ask":false,"consent":"granted"})");
  EXPECT_EQ(published[3].payload["version"], 4);
  EXPECT_TRUE(json_strict_equal(current_snapshot(*engine)["telemetry"],
                                Json{{"ask", false}, {"consent", "granted"}}));
}

TEST_F(TelemetryStoreTest, GrantedWithoutInstallIdGetsOneOnTheNextGrant) {
  write_text(file(), R"({"consent":"granted","firstRun":5})");
  auto store = load();
  {
    // The block ends the lock's life before telemetry_consent() works on the same store.
    std::lock_guard guard(store->lock);
    EXPECT_FALSE(store->data.contains("installId"));
  }
  ASSERT_TRUE(telemetry_consent(*engine, *store, "granted").resolved);
  EXPECT_TRUE(file_json()["installId"].is_string());
}

TEST_F(TelemetryStoreTest, OtherConsentTextsAreInvalidRequests) {
  write_text(file(), R"({"consent":"unasked","firstRun":1})");
  auto store = load();
  // "unasked" is a valid stored state but not a decision a caller may make. The match is exact,
  // with no trimming or change of case.
  for (const std::string consent : {"unasked", "GRANTED", "Denied", "", " granted", "granted "}) {
    SCOPED_TRACE(consent);
    const auto answer = telemetry_consent(*engine, *store, consent);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.error, "Invalid request");
  }
  EXPECT_EQ(read_text(file()), R"({"consent":"unasked","firstRun":1})");
  EXPECT_TRUE(desktop->events().empty());
}

TEST_F(TelemetryStoreTest, AFailedSaveRejectsButKeepsTheChangeInMemory) {
  write_text(file(), R"({"consent":"unasked","firstRun":1})");
  auto store = load();
  // A directory by that name makes opening the temporary for writing fail with EISDIR, and the
  // real file is never touched.
  fs::create_directory(folder.path() / "telemetry.tmp");  // the save's temporary cannot be made

  const auto answer = telemetry_consent(*engine, *store, "granted");
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.error, std::error_code(EISDIR, std::system_category()).message());
  EXPECT_TRUE(desktop->events().empty());
  EXPECT_EQ(read_text(file()), R"({"consent":"unasked","firstRun":1})");
  // The change stays in memory for this run although the caller was told that it failed.
  EXPECT_EQ(telemetry_status(*store)["consent"], "granted");
  {
    std::lock_guard guard(store->lock);
    EXPECT_TRUE(store->data["installId"].is_string());
  }

  // The next start reads the file, where the decision never arrived.
  fs::remove(folder.path() / "telemetry.tmp");
  EXPECT_EQ(telemetry_status(*load())["consent"], "unasked");
}

TEST_F(TelemetryStoreTest, AFailedFirstSaveKeepsTheFreshStoreInMemory) {
  // The parent folder does not exist and is not created, so the first save fails, yet the caller
  // still gets a usable store.
  auto store = load_telemetry_store(folder.path() / "missing" / "telemetry.json", {});
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
  EXPECT_EQ(dump_compact(telemetry_status(*store)), R"({"ask":false,"consent":"unasked"})");
}

TEST_F(TelemetryStoreTest, AskStartsOneDayAfterTheFirstRun) {
  struct Case {
    std::string consent;
    int64_t first_run;
    int64_t now;
    bool ask;
  };
  // The question is due when consent is unasked and now minus firstRun is at least a day: with a
  // first run at 1000, a difference of 86,399,999 gives false and 86,400,000 gives true. For kMin
  // and 0 the difference would be 2^63, one more than the type holds, so it is capped at the
  // maximum and still asks. For kMax and kMax it is 0, so it does not.
  const std::vector<Case> cases = {
      {"unasked", 1000, 1000 + kDay - 1, false},
      {"unasked", 1000, 1000 + kDay, true},
      {"unasked", 1000, 1000 + 10 * kDay, true},
      {"unasked", 1000, 0, false},  // first run in the future
      {"granted", 1000, 1000 + kDay, false},
      {"denied", 1000, 1000 + kDay, false},
      // Far-off stored values saturate instead of wrapping around.
      {"unasked", kMin, 0, true},
      {"unasked", kMin, kMax, true},
      {"unasked", -1, kMax, true},
      {"unasked", kMax, 0, false},
      {"unasked", kMax, kMax, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.consent + " " + std::to_string(c.first_run) + " " + std::to_string(c.now));
    write_text(file(), dump_compact(Json{{"consent", c.consent}, {"firstRun", c.first_run}}));
    auto store = load();
    EXPECT_TRUE(json_strict_equal(telemetry_status_at(*store, c.now),
                                  Json{{"ask", c.ask}, {"consent", c.consent}}));
  }
}

TEST_F(TelemetryStoreTest, AStartADayAfterTheFirstRunAsks) {
  // The extra 60,000 ms put the first run a minute beyond the full day, clear of the boundary.
  write_text(file(), dump_compact(Json{{"consent", "unasked"},
                                       {"firstRun", unix_time_ms() - kDay - 60'000}}));
  EXPECT_EQ(dump_compact(telemetry_status(*load())), R"({"ask":true,"consent":"unasked"})");
}

}  // namespace
}  // namespace tumblora
