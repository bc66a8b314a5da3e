/*
 * Ends the program in two stages: the request reports the session and closes the quick controls at
 * once, then a spawned task stops the engine, waits for usage events and exits. The session event
 * is handed over before the task starts, so the task's wait comes after it.
 */
#include "lib/quit.hpp"

#include "engine/engine_stop.hpp"
#include "foundation/records.hpp"
#include "lib/quick_menu.hpp"
#include "lib/second_instance.hpp"
#include "lib/shell.hpp"
#include "stores/analytics.hpp"
#include "support/timings.hpp"

namespace tumblora {

int64_t session_minutes(std::chrono::steady_clock::duration elapsed) {
  // Both steps drop the remainder: 119 seconds give 1 minute, 59 give 0.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return seconds > 0 ? seconds / 60 : 0;
}

int64_t toys_on_desk(const Json& snapshot) {
  const Json& toys = member_or_null(member_or_null(snapshot, "state"), "toys");
  return toys.is_array() ? static_cast<int64_t>(toys.size()) : 0;
}

void request_quit(const AppHandle& app) {
  // From here on a new start waits for this instance to end instead of being handed to it.
  stop_taking_starts(app);
  auto engine = require_record<Engine>(app);
  const auto shell = require_record<Shell>(app);
  const int64_t minutes = session_minutes(std::chrono::steady_clock::now() - shell->started_at);
  const int64_t toys = toys_on_desk(current_snapshot(*engine));
  if (shell->telemetry_store) {
    track_event(*shell->telemetry_store, "session_ended",
                Json{{"minutes", minutes}, {"toys", toys}});
  }
  close_menu(app);
  Runtime::shared().spawn(quit_task(app, std::move(engine)));
}

asio::awaitable<void> stop_app_engine(AppHandle app) {
  co_await stop_engine(require_record<Engine>(app));
}

asio::awaitable<void> quit_task(AppHandle app, EnginePtr engine) {
  co_await stop_engine(engine);
  // The wait blocks its thread, so run_blocking carries it while this coroutine is suspended; exit
  // comes last because it ends the event loop.
  co_await run_blocking([] { return wait_for_events_in_flight(timings().analytics_exit_wait); });
  app.desktop().exit(0);
}

}  // namespace tumblora
