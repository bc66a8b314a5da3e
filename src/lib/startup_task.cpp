#include "lib/startup_task.hpp"

#include "content/content_commands.hpp"
#include "content/content_fetch.hpp"
#include "engine/engine_launch.hpp"
#include "foundation/records.hpp"
#include "lib/shell.hpp"
#include "support/test_services.hpp"

namespace tumblora {

asio::awaitable<void> startup_task(AppHandle app, EnginePtr engine,
                                   std::shared_future<void> setup_done) {
  const auto shell = require_record<Shell>(app);
  co_await start_engine(engine);
  if (setup_done.valid()) {
    auto wait_for_setup = [setup_done] { setup_done.wait(); };
    co_await run_blocking(std::move(wait_for_setup));
    // Set-up failed and gave the engine up: this start does nothing more.
    if (engine->stopping.load()) co_return;
  }
  // A failed launch is already in the snapshot; the library is brought up to date either way.
  const ContentFetcher fetcher(test_services_ca_file());
  co_await refresh_catalog_task(shell->toy_library, fetcher);
  co_await sync_engine_content(engine, shell->toy_library, fetcher);
}

}  // namespace tumblora
