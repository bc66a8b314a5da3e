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

uint64_t next_snapshot_version(const Json& version) {
  uint64_t current;
  if (version.is_number_unsigned()) {
    current = version.get<uint64_t>();
  } else if (version.is_number_integer() && version.get<int64_t>() >= 0) {
    current = static_cast<uint64_t>(version.get<int64_t>());
  } else {
    return 1;
  }
  // The page takes a snapshot whose version is not lower than the one it holds: at the top of the
  // range the version stays put rather than wrapping to 0, which the page would refuse for good.
  return current == UINT64_MAX ? current : current + 1;
}

void publish_snapshot(Engine& engine, Json patch) {
  Json copy;
  {
    std::lock_guard guard(engine.lock);
    Json& snapshot = engine.app_snapshot;
    if (patch.is_object()) {
      for (auto& [key, value] : patch.items()) snapshot[key] = std::move(value);
    }
    snapshot["version"] = next_snapshot_version(member_or_null(snapshot, "version"));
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

Json engine_snapshot(const Engine& engine) {
  return current_snapshot(engine);
}

}  // namespace tumblora
