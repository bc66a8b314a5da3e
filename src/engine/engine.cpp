#include "engine/engine.hpp"

namespace tumblora {

Json initial_snapshot() {
  return Json{
      {"version", 0},
      {"status", "starting"},
      {"state",
       {{"toys", Json::array()},
        {"master", {{"enabled", true}, {"volume", 0.5}}},
        {"hidden", false},
        {"canUndo", false}}},
      {"content", {{"status", "unconfigured"}, {"toys", Json::array()}}},
  };
}

EnginePtr create_engine(AppHandle app, std::filesystem::path profile) {
  auto engine = std::make_shared<Engine>(std::move(app), std::move(profile));
  engine->app_snapshot = initial_snapshot();
  return engine;
}

namespace {

Json next_version(const Json& version) {
  if (version.is_number_unsigned()) return version.get<uint64_t>() + 1;
  if (version.is_number_integer() && version.get<int64_t>() >= 0) {
    return static_cast<uint64_t>(version.get<int64_t>()) + 1;
  }
  return 1;
}

}  // namespace

void publish_snapshot(Engine& engine, Json patch) {
  Json copy;
  {
    std::lock_guard guard(engine.lock);
    Json& snapshot = engine.app_snapshot;
    if (patch.is_object()) {
      for (auto& [key, value] : patch.items()) snapshot[key] = std::move(value);
    }
    snapshot["version"] = next_version(member_or_null(snapshot, "version"));
    copy = snapshot;
  }
  engine.app_handle.desktop().emit_all("engine:snapshot", copy);
}

Json current_snapshot(const Engine& engine) {
  std::lock_guard guard(engine.lock);
  return engine.app_snapshot;
}

std::map<std::string, std::string> current_thumbnails(const Engine& engine) {
  std::lock_guard guard(engine.lock);
  return engine.thumbnail_urls;
}

Json engine_snapshot(const Engine& engine) { return current_snapshot(engine); }

}  // namespace tumblora
