/*
 * Checks how the engine's snapshot, a JSON object, changes and reaches the desktop. Each
 * publish_snapshot call replaces top-level keys with those of the patch, raises the version and
 * emits the whole result as "engine:snapshot". The tests read the result back through
 * current_snapshot or from the events that the recording desktop kept. One test swaps in a desktop
 * that probes the engine lock during the emit, and the last publishes from several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/engine.hpp"
#include "support/recording_desktop.hpp"

namespace tumblora {
namespace {

class SnapshotTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::RecordingDesktop> desktop =
      std::make_shared<testing::RecordingDesktop>();
  // Must stay below desktop: members are initialised in declaration order, and this initialiser
  // uses it.
  EnginePtr engine = create_engine(AppHandle(desktop), "/profile");
};

TEST_F(SnapshotTest, FirstSnapshotBytes) {
  EXPECT_EQ(dump_compact(engine_snapshot(*engine)),
            R"({"content":{"status":"unconfigured","toys":[]},"state":{"canUndo":false,)"
            R"("hidden":false,"master":{"enabled":true,"volume":0.5},"toys":[]},)"
            R"("status":"starting","version":0})");
  EXPECT_TRUE(current_thumbnails(*engine).empty());
  EXPECT_TRUE(desktop->events().empty());
}

TEST_F(SnapshotTest, PatchMergesShallowAndRaisesVersion) {
  publish_snapshot(*engine, Json{{"welcome", true}});
  Json expected = initial_snapshot();
  expected["welcome"] = true;
  expected["version"] = 1;
  EXPECT_TRUE(json_strict_equal(current_snapshot(*engine), expected));

  // The merge goes one level deep: this patch replaces all of "state", so canUndo, hidden and
  // master are gone afterwards.
  publish_snapshot(*engine, Json{{"state", {{"toys", Json::array()}}}});
  EXPECT_EQ(dump_compact(current_snapshot(*engine)["state"]), R"({"toys":[]})");

  // A null in the patch is stored as a value and does not remove the key. This is the third
  // publish, hence version 3.
  publish_snapshot(*engine, Json{{"error", nullptr}});
  const Json snapshot = current_snapshot(*engine);
  ASSERT_TRUE(snapshot.contains("error"));
  EXPECT_TRUE(snapshot["error"].is_null());
  EXPECT_EQ(snapshot["version"], 3);
}

TEST_F(SnapshotTest, NonObjectPatchOnlyRaisesVersionAndStillEmits) {
  for (const char* patch : {"null", "[1]", "3", "\"text\""}) {
    publish_snapshot(*engine, Json::parse(patch));
  }
  Json expected = initial_snapshot();
  expected["version"] = 4;
  EXPECT_TRUE(json_strict_equal(current_snapshot(*engine), expected));
  EXPECT_EQ(desktop->events_named("engine:snapshot").size(), 4u);
}

TEST_F(SnapshotTest, VersionRules) {
  // A version in the patch replaces the stored one before the raise, so 7 gives 8. A negative,
  // fractional or non-numeric one counts as 0 and gives 1. The cases share one engine: after 8,
  // "x" would give 9 if it were merely ignored.
  struct Case {
    const char* patch;
    int64_t version;
  } cases[] = {
      {R"({"version":7})", 8},   {R"({"version":"x"})", 1},  {R"({"version":-3})", 1},
      {R"({"version":2.5})", 1}, {R"({"version":null})", 1}, {R"({"version":0})", 1},
  };
  for (const auto& c : cases) {
    publish_snapshot(*engine, Json::parse(c.patch));
    const Json version = current_snapshot(*engine)["version"];
    EXPECT_TRUE(version.is_number_integer()) << c.patch;
    EXPECT_EQ(version.get<int64_t>(), c.version) << c.patch;
  }
}

TEST_F(SnapshotTest, VersionStaysAtTheTopInsteadOfWrapping) {
  // The page drops a snapshot whose version is lower than the one it holds: 0 would end updates.
  publish_snapshot(*engine, Json{{"version", UINT64_MAX - 1}});
  EXPECT_EQ(current_snapshot(*engine)["version"].get<uint64_t>(), UINT64_MAX);
  publish_snapshot(*engine, Json{{"welcome", true}});
  EXPECT_EQ(current_snapshot(*engine)["version"].get<uint64_t>(), UINT64_MAX);
  EXPECT_EQ(next_snapshot_version(Json(UINT64_MAX)), UINT64_MAX);
  // The largest signed value still rises by one, because the result is unsigned.
  EXPECT_EQ(next_snapshot_version(Json(int64_t{INT64_MAX})), uint64_t{INT64_MAX} + 1);
}

TEST_F(SnapshotTest, EmitsWholeSnapshotInOrderToEveryWindow) {
  publish_snapshot(*engine, Json{{"welcome", true}});
  publish_snapshot(*engine, Json{{"welcome", false}});
  const auto events = desktop->events();
  ASSERT_EQ(events.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(events[i].target, "*");
    EXPECT_EQ(events[i].event, "engine:snapshot");
    EXPECT_EQ(events[i].payload["version"], i + 1);
    EXPECT_EQ(events[i].payload["welcome"], i == 0);
    EXPECT_EQ(events[i].payload["status"], "starting");
  }
}

// A desktop that checks, while an event is emitted, that the engine lock is free.
class LockProbeDesktop : public testing::RecordingDesktop {
 public:
  Engine* engine = nullptr;  // not owned: the engine owns this desktop
  int emitted = 0;
  bool lock_was_free = true;
  void emit_all(std::string_view, const Json&) override {
    ++emitted;
    std::unique_lock probe(engine->lock, std::try_to_lock);
    // One failed probe keeps the flag false for good, whatever later emits find.
    lock_was_free = lock_was_free && probe.owns_lock();
  }
};

TEST(SnapshotLocking, EmitsAfterTheLockIsReleased) {
  auto desktop = std::make_shared<LockProbeDesktop>();
  const EnginePtr engine = create_engine(AppHandle(desktop), "/profile");
  // Has to be set before the first publish, since emit_all dereferences it.
  desktop->engine = engine.get();
  publish_snapshot(*engine, Json{{"appVersion", "0.3.5"}});
  EXPECT_EQ(desktop->emitted, 1);
  EXPECT_TRUE(desktop->lock_was_free);
}

TEST_F(SnapshotTest, ConcurrentPublishesGiveEveryVersionOnce) {
  std::vector<std::thread> publishers;
  for (int t = 0; t < 4; ++t) {
    publishers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) publish_snapshot(*engine, Json{{"welcome", true}});
    });
  }
  for (auto& publisher : publishers) publisher.join();
  const auto events = desktop->events_named("engine:snapshot");
  ASSERT_EQ(events.size(), 400u);
  // Indexed by version: 4 threads times 100 publishes end at 400, so 401 slots are needed and slot
  // 0 stays unused.
  std::vector<bool> seen(401, false);
  for (const auto& event : events) {
    const auto version = event.payload["version"].get<size_t>();
    // Stops the test before a larger version could index past the end of seen.
    ASSERT_LE(version, 400u);
    EXPECT_FALSE(seen[version]);
    seen[version] = true;
  }
  EXPECT_EQ(current_snapshot(*engine)["version"], 400);
}

}  // namespace
}  // namespace tumblora
