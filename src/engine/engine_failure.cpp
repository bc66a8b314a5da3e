/*
 * Carries the ways an engine launch is reported as failed or brought down. Killing fires the
 * stored signal and leaves the rest to the process watcher, whose exit handling reads any detail
 * recorded here. Failing publishes the error state and then answers the waiting requests, so a
 * caller that gets its error reply can already find that state published.
 */
#include "engine/engine_failure.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "engine/engine_channels.hpp"

namespace tumblora {

void write_engine_log(const Engine& engine, std::string_view message) {
  const auto path = engine.profile_path / "godot.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string line = "[shell] ";
  line.append(message);
  line.push_back('\n');
  // One write call: with O_APPEND the line lands whole after whatever the engine wrote.
  [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

void fail_engine(Engine& engine, std::string_view message, std::string_view detail) {
  if (engine.stopping.load()) return;
  write_engine_log(engine, detail);
  {
    std::lock_guard guard(engine.lock);
    engine.thumbnail_urls.clear();
  }
  publish_snapshot(engine, Json{{"error", std::string(message)},
                                {"errorDetail", std::string(detail)},
                                {"status", "error"}});
  fail_pending_requests(engine, message);
}

void kill_engine(Engine& engine) {
  std::lock_guard guard(engine.lock);
  // Moving the signal out empties the field, so a second kill finds nothing to fire.
  if (auto signal = std::move(engine.kill_signal)) signal->fire();
}

void give_up_unconnected_launch(Engine& engine, uint64_t generation) {
  std::lock_guard guard(engine.lock);
  // A launch whose process has already been seen to end, or a later launch, is left alone.
  if (engine.launch_generation != generation || !engine.running) return;
  // Recorded before the signal fires and under the same lock, so the exit handler finds this text
  // instead of a plain exit status.
  engine.last_error_detail = kEngineConnectTimeoutText;
  if (auto signal = std::move(engine.kill_signal)) signal->fire();
}

void fail_pending_requests(Engine& engine, std::string_view message) {
  std::map<std::string, std::shared_ptr<ReplySlot>> pending;
  {
    std::lock_guard guard(engine.lock);
    // Swapping empties the shared map in one step: the replies go out without the lock, and a
    // request registered later is not failed with this batch.
    pending.swap(engine.pending_replies);
  }
  for (auto& [id, slot] : pending) {
    Json reply{{"error", std::string(message)}, {"ok", false}};
    slot->deliver(std::move(reply));
  }
}

}  // namespace tumblora
