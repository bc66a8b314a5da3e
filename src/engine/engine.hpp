// `Engine`: the one shared record of the engine bridge, holding the application snapshot that is
// the page's whole view of the running application.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/app_handle.hpp"
#include "support/json.hpp"

namespace tumblora {

// Defined by the engine process and connection code.
class KillSignal;
class ReplySlot;
class LineWriter;
class ConnectionHold;

struct Engine {
  Engine(AppHandle app, std::filesystem::path profile)
      : app_handle(std::move(app)), profile_path(std::move(profile)) {}

  const AppHandle app_handle;
  const std::filesystem::path profile_path;

  // Guards every field below down to `running`. Held only for short, non-throwing sections: never
  // across a wait, an emission or a call into code that takes another lock.
  mutable std::mutex lock;
  std::shared_ptr<KillSignal> kill_signal;
  std::optional<std::string> last_error_detail;
  std::optional<std::chrono::steady_clock::time_point> last_auto_restart;
  std::map<std::string, std::shared_ptr<ReplySlot>> pending_replies;
  std::map<std::string, std::string> thumbnail_urls;
  Json app_snapshot;
  std::shared_ptr<LineWriter> line_writer;
  // While set, a connected engine waits after its hello until set-up has succeeded.
  std::shared_ptr<ConnectionHold> connection_hold;
  uint64_t request_counter = 0;
  bool running = false;
  // Number of the latest launch. Every launch's tasks carry their own number and act on the
  // record only while it is still current, so a late time-out of an earlier launch is harmless.
  uint64_t launch_generation = 0;
  // Process id of the latest launch's engine, 0 before the first: the engine window's changes are
  // made only on a window this process owns.
  pid_t engine_pid = 0;

  std::atomic<bool> stopping{false};
};

using EnginePtr = std::shared_ptr<Engine>;

// The snapshot a new Engine starts with.
Json initial_snapshot();

EnginePtr create_engine(AppHandle app, std::filesystem::path profile);

// The "version" that follows `version`: one more for a non-negative integer (staying at the
// largest unsigned value instead of wrapping), 1 for anything else.
uint64_t next_snapshot_version(const Json& version);

// Shallow-merges an object patch into the snapshot, raises "version" and emits the whole snapshot
// as "engine:snapshot" after the lock is released. Never fails; must not be called holding the
// lock.
void publish_snapshot(Engine& engine, Json patch);

Json current_snapshot(const Engine& engine);

// What `read` makes of the current snapshot, read in place under the engine's lock rather than
// copied: `read` must be quick and must not call into the engine.
template <class Read>
auto read_current_snapshot(const Engine& engine, Read&& read) {
  std::lock_guard guard(engine.lock);
  return std::forward<Read>(read)(engine.app_snapshot);
}

std::map<std::string, std::string> current_thumbnails(const Engine& engine);

// Page command body `engine_snapshot`.
Json engine_snapshot(const Engine& engine);

}  // namespace tumblora
