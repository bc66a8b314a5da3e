#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "engine/engine.hpp"
#include "support/timings.hpp"
#include "updates/updates.hpp"

namespace tumblora {

namespace {

Json next_snapshot_version(const Json& version) {
  if (version.is_number_unsigned()) return version.get<uint64_t>() + 1;
  if (version.is_number_integer() && version.get<int64_t>() >= 0) {
    return static_cast<uint64_t>(version.get<int64_t>()) + 1;
  }
  return 1;
}

// Publishes a check's status unless `superseded` holds. The decision is taken under the snapshot's
// lock, so it is ordered with every other publication: once an installation or a newer store has
// published, a slower check can no longer overwrite that status.
void publish_check_status(Engine& engine, Json status, const std::function<bool()>& superseded) {
  Json copy;
  {
    std::lock_guard guard(engine.lock);
    if (superseded()) return;
    engine.app_snapshot["update"] = std::move(status);
    engine.app_snapshot["version"] =
        next_snapshot_version(member_or_null(engine.app_snapshot, "version"));
    copy = engine.app_snapshot;
  }
  engine.app_handle.desktop().emit_all("engine:snapshot", copy);
}

}  // namespace

asio::awaitable<void> check_for_update(AppHandle app, bool user_initiated) {
  auto updates = require_record<Updates>(app);
  auto engine = require_record<Engine>(app);
  bool held = false;
  {
    std::lock_guard guard(updates->found_update_lock);
    held = updates->found_update.has_value();
  }
  if (held) co_return;

  // Once an update is stored or installing, the status belongs to that, not to this check.
  const std::function<bool()> superseded = [&updates] {
    return updates->installing.load() || updates->store_generation.load() != 0;
  };
  if (user_initiated) publish_check_status(*engine, update_status("checking"), superseded);

  std::optional<UpdateRelease> release;
  std::optional<std::string> failure;
  try {
    const Updater updater(updates->options);
    release = co_await updater.check();
  } catch (const std::exception& e) {
    failure = e.what();
  }

  if (release && !user_initiated && updates->options.layout &&
      failed_version(*updates->options.layout) == release->version) {
    write_update_line("version " + release->version +
                      " did not start after an earlier update; it is offered only to a check by "
                      "hand");
    release.reset();
  }
  if (failure) {
    write_update_failure("check", *failure);
    Json status = update_status(user_initiated ? "error" : "idle");
    status["error"] = kUpdateCheckFailedText;
    publish_check_status(*engine, std::move(status), superseded);
    co_return;
  }
  if (!release) {
    publish_check_status(*engine, update_status(user_initiated ? "current" : "idle"), superseded);
    co_return;
  }

  Json status = update_status("available");
  status["version"] = release->version;
  uint64_t generation = 0;
  {
    std::lock_guard guard(updates->found_update_lock);
    updates->found_update = std::move(release);
    generation = updates->store_generation.load() + 1;
    updates->store_generation.store(generation);
  }
  // Stored first, so "available" never announces an update that update_install cannot find.
  const std::function<bool()> replaced = [&updates, generation] {
    return updates->installing.load() || updates->store_generation.load() != generation;
  };
  publish_check_status(*engine, std::move(status), replaced);
}

asio::awaitable<void> update_check_loop(AppHandle app) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(timings().update_first_check);
  co_await timer.async_wait(asio::use_awaitable);
  while (true) {
    co_await check_for_update(app, false);
    timer.expires_after(timings().update_check_interval);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<void> update_check(AppHandle app) {
  co_await check_for_update(std::move(app), true);
}

}  // namespace tumblora
