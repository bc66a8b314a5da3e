/*
 * Creates the shared records in an order where each step finds what it needs, then lets the
 * start-up task do its work. `prepare_setup` makes the engine, stores, library and shell;
 * `run_setup` calls it only if that has not happened yet, then does the steps that reach the
 * desktop. After an early engine launch the two are linked by the registered `EarlyStartup`: the
 * task waits on its promise, which `run_setup` fulfils once the tray stands. Without an early
 * launch `run_setup` spawns the task itself.
 */
#include "lib/setup_app.hpp"

#include <chrono>
#include <future>

#include "content/content.hpp"
#include "content/content_config.hpp"
#include "content/library_load.hpp"
#include "designs/designs_store.hpp"
#include "engine/engine.hpp"
#include "engine/engine_failure.hpp"
#include "engine/engine_hold.hpp"
#include "foundation/launch_args.hpp"
#include "foundation/profile.hpp"
#include "foundation/records.hpp"
#include "lib/event_router.hpp"
#include "lib/first_run_welcome.hpp"
#include "lib/launch_at_login.hpp"
#include "lib/main_window.hpp"
#include "lib/quit.hpp"
#include "lib/run_events.hpp"
#include "lib/shell.hpp"
#include "lib/shortcut.hpp"
#include "lib/startup_task.hpp"
#include "lib/tray.hpp"
#include "stores/analytics.hpp"
#include "stores/system_names.hpp"
#include "stores/telemetry_store.hpp"
#include "support/fatal.hpp"
#include "updates/updates.hpp"

namespace tumblora {

namespace {

// Only words the log message; the keys registered come from `kToggleShortcut`, so the two must be
// changed together.
constexpr const char* kShortcut = "Ctrl+Alt+H";

// The set-up whose start-up task started early, in `prepare_setup`: the task waits for this
// promise before refreshing the catalogue.
struct EarlyStartup {
  std::promise<void> setup_done;
};

}  // namespace

void prepare_setup(const AppHandle& app, const SetupHooks& hooks, bool launch_engine) {
  const auto profile = profile_dir();

  auto engine = create_engine(app, profile);
  app.manage(engine);

  const auto content_config = installed_content_config();
  const std::string version = app_version(app);

  std::shared_ptr<Designs> designs = load_designs(profile / "designs.json");
  auto telemetry = load_telemetry_store(profile / "telemetry.json");

  // The callback puts the content it is given into the snapshot and shares ownership of the
  // engine, which is why the engine is created before the library.
  auto library =
      create_content(profile / "content", content_config, version, [engine](const Json& content) {
        publish_snapshot(*engine, Json{{"content", content}});
      });

  auto shell = std::make_shared<Shell>(std::move(library), std::move(designs), telemetry,
                                       std::chrono::steady_clock::now());
  // Has to come before the launch below, because loading writes the content index that the engine
  // needs.
  load_content(*shell->toy_library);

  track_event(*telemetry, "app_started",
              Json{{"arch", processor_arch()}, {"platform", os_family()}, {"version", version}});

  // A missing hook and a failed query both leave this empty, and both are published as false.
  std::optional<bool> launch_at_login;
  if (hooks.launch_at_login_enabled) launch_at_login = hooks.launch_at_login_enabled();
  publish_snapshot(*engine, Json{{"appVersion", version},
                                 {"launchAtLogin", launch_at_login.value_or(false)},
                                 {"telemetry", telemetry_status(*telemetry)}});

  // Registered before the start-up task is spawned, since the task looks it up first thing. Its
  // presence also tells `run_setup` that preparation has already run.
  app.manage(shell);
  // The engine's messages reach the shell from the first launch on.
  app.manage(std::shared_ptr<EngineEventRouter>(
      std::make_shared<ShellEventRouter>(check_first_run_welcome)));

  if (launch_engine) {
    // Launched now for speed, the engine is held after its hello until set-up has succeeded.
    hold_engine_connections(*engine);
    auto early = std::make_shared<EarlyStartup>();
    // The record keeps the promise alive until `run_setup` fulfils it; a promise destroyed earlier
    // would make the future ready and let the task go on too soon.
    app.manage(early);
    Runtime::shared().spawn(startup_task(app, engine, early->setup_done.get_future().share()));
  }
}

std::optional<std::string> run_setup(const AppHandle& app, const SetupHooks& hooks) {
  auto& desktop = app.desktop();
  if (desktop.has_window("main")) desktop.set_window_title("main", "Tumblora");

  if (!app.try_state<Shell>()) prepare_setup(app, hooks, false);
  const auto engine = require_record<Engine>(app);
  install_run_event_handler(app);

  app.manage(std::make_shared<Updates>(
      build_updater_options(app),
      product_update_hooks([](const AppHandle& app) { return stop_app_engine(app); })));
  start_update_status(app);
  start_update_task(app);

  if (hooks.register_shortcut) {
    // A shortcut that cannot be registered is only logged, as the tray menu offers the same
    // toggle.
    if (auto error = hooks.register_shortcut(app)) {
      write_engine_log(*engine,
                       "Couldn't register the " + std::string(kShortcut) + " shortcut: " + *error);
    }
  }
  if (hooks.build_tray) {
    if (auto error = hooks.build_tray(app)) {
      // An engine launched early must not outlive the failed start.
      abandon_engine(*engine);
      return error;
    }
  }

  // With the autostart argument no window is shown here; the tray's "open" item can show it later.
  if (!has_autostart_arg(hooks.arguments)) show_main_window(app);

  if (auto early = app.try_state<EarlyStartup>()) {
    // The hold ends before the promise is fulfilled, so the waiting task goes on only with the
    // engine released. `set_value` throws on a second call, so set-up may run only once after an
    // early launch.
    release_engine_connections(*engine);
    early->setup_done.set_value();
  } else {
    Runtime::shared().spawn(startup_task(app, engine));
  }
  confirm_running_version(app);
  return std::nullopt;
}

SetupHooks product_setup_hooks() {
  SetupHooks hooks;
  hooks.register_shortcut = register_toggle_shortcut;
  hooks.build_tray = build_tray;
  hooks.launch_at_login_enabled = launch_at_login_enabled;
  hooks.arguments = process_arguments();
  return hooks;
}

void setup_app(const AppHandle& app) {
  if (auto error = run_setup(app, product_setup_hooks())) {
    fatal_error("Failed to setup app: " + *error);
  }
}

}  // namespace tumblora
