/*
 * Collects what the updater needs to know and reports what it does. Options start from the build
 * settings and are overlaid with the application context's values; the hooks tie an installation
 * to the engine and to process replacement. Status reaches the page through the engine record's
 * snapshot, while diagnostics go to standard error. The `Updates` and `Engine` records must be
 * registered before the functions that require them run.
 */
#include "updates/updates.hpp"

#include <cstdio>
#include <cstdlib>

#include "context/context.hpp"
#include "engine/engine.hpp"
#include "engine/engine_stop.hpp"
#include "support/test_services.hpp"
#include "updates/restart.hpp"

namespace tumblora {

UpdaterOptions build_updater_options(const AppHandle& app) {
  UpdaterOptions options{
      .settings = build_update_settings(),
      .running_version = TUMBLORA_VERSION,
      .extra_ca_file = test_services_ca_file(),
      .layout = running_install_layout(),
  };
  // The context carries the build's values; a test build may have given it others.
  if (const auto context = app.context()) {
    const UpdaterSettings& updater = context->config.updater;
    // With several endpoints only the first is used, and an empty list keeps the build's endpoint.
    // The key below has no such fallback: an empty one in the context replaces the build's key and
    // so turns the checks off in `start_update_task`.
    if (!updater.endpoints.empty()) options.settings.endpoint = updater.endpoints.front();
    options.settings.public_key = updater.pubkey;
    options.running_version = context->version_text();
  }
  return options;
}

UpdateHooks product_update_hooks(
    std::function<asio::awaitable<void>(const AppHandle&)> stop_engine) {
  return UpdateHooks{
      .stop_engine = std::move(stop_engine),
      .restart =
          [](const std::vector<std::string>& command_line, const std::string& replaced_version) {
            exec_restart(command_line, replaced_version);
          },
      .resume_engine =
          [](const AppHandle& app) { return resume_engine(require_record<Engine>(app)); },
  };
}

void write_update_line(std::string_view text) {
  std::string line = "[updates] ";
  line.append(text).append("\n");
  // Text and newline go out in a single call, so other threads writing to the stream do not land
  // between them.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void write_update_failure(std::string_view what, std::string_view error) {
  write_update_line(std::string(what) + " failed: " + std::string(error));
}

Json update_status(std::string_view phase) {
  return Json{{"phase", phase}, {"supported", true}};
}

void publish_update_status(const AppHandle& app, Json status) {
  auto engine = require_record<Engine>(app);
  Json patch{{"update", std::move(status)}};
  publish_snapshot(*engine, std::move(patch));
}

void start_update_status(const AppHandle& app) {
  publish_update_status(app, update_status("idle"));
}

void confirm_running_version(const AppHandle& app) {
  const auto updates = require_record<Updates>(app);
  const char* replaced = std::getenv(kReplacedVersionVariable);
  // Copied before the task is posted, because the pointer from `getenv` may not outlive a later
  // change to the environment.
  const std::optional<std::string> replaced_version =
      replaced ? std::optional<std::string>(replaced) : std::nullopt;
  if (!updates->options.layout) return;
  // Off the main thread: it may wait for the install script's lock.
  asio::post(Runtime::shared().blocking_pool(),
             [layout = *updates->options.layout, replaced_version] {
               settle_running_version(layout, replaced_version);
             });
}

void start_update_task(const AppHandle& app) {
  auto updates = require_record<Updates>(app);
  if (updates->options.layout) {
    // Comes before the key check, so a build without a key still clears old versions. The task
    // owns a copy of the layout and does not depend on the record's lifetime.
    asio::post(Runtime::shared().blocking_pool(),
               [layout = *updates->options.layout] { remove_old_versions(layout); });
  }
  if (updates->options.settings.public_key.empty()) {
    write_update_line(kNoUpdateKeyText);
    return;
  }
  Runtime::shared().spawn(update_check_loop(app));
}

}  // namespace tumblora
