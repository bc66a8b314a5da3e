#include "updates/updates.hpp"

#include <cstdio>

#include "engine/engine.hpp"
#include "updates/restart.hpp"

namespace tumblora {

UpdaterOptions build_updater_options() {
  return UpdaterOptions{
      .settings = build_update_settings(),
      .running_version = TUMBLORA_VERSION,
      .extra_ca_file = std::nullopt,
      .layout = running_install_layout(),
  };
}

UpdateHooks product_update_hooks(
    std::function<asio::awaitable<void>(const AppHandle&)> stop_engine) {
  return UpdateHooks{
      .stop_engine = std::move(stop_engine),
      .restart = [](const std::vector<std::string>& command_line) { exec_restart(command_line); },
  };
}

void write_update_failure(std::string_view what, std::string_view error) {
  std::string line = "[updates] ";
  line.append(what).append(" failed: ").append(error).append("\n");
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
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

void start_update_task(const AppHandle& app) {
  auto updates = require_record<Updates>(app);
  if (updates->options.layout) {
    asio::post(Runtime::shared().blocking_pool(),
               [layout = *updates->options.layout] { remove_old_versions(layout); });
  }
  Runtime::shared().spawn(update_check_loop(app));
}

}  // namespace tumblora
