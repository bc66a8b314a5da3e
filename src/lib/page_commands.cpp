#include "lib/page_commands.hpp"

#include "designs/designs_commands.hpp"
#include "engine/engine.hpp"
#include "engine/engine_messages.hpp"
#include "lib/launch_at_login.hpp"
#include "lib/menu_commands.hpp"
#include "stores/analytics.hpp"

namespace tumblora {

namespace {

// The designs commands send their usage events through the shell's telemetry store.
UsageEventSink usage_events_of(const Shell& shell) {
  return [store = shell.telemetry_store](std::string_view event, Json properties) {
    if (store) track_event(*store, event, properties);
  };
}

Json designs_list_of(const Shell& shell) {
  return designs_list(*shell.design_store);
}

Json designs_save_of(const AppHandle& app, const Engine& engine, Shell& shell, const Json& toy_id,
                     const Json& name) {
  return designs_save(app, engine, *shell.design_store, usage_events_of(shell), toy_id, name);
}

Json designs_update_of(const AppHandle& app, const Engine& engine, Shell& shell, const Json& id,
                       const Json& toy_id, const Json& scale) {
  return designs_update(app, engine, *shell.design_store, id, toy_id, scale);
}

Json designs_delete_of(const AppHandle& app, Shell& shell, const Json& id) {
  return designs_delete(app, *shell.design_store, id);
}

}  // namespace

// One line per command; commands join this table as their bodies land.
const CommandDispatcher& page_commands() {
  static const CommandDispatcher dispatcher({
      main_command("engine_snapshot", engine_snapshot, engine_param),
      main_command("engine_thumbnails", engine_thumbnails, engine_param),
      main_command("app_launch_at_login", app_launch_at_login, app_param, engine_param,
                   flag_arg("enabled")),
      main_command("menu_current", menu_current, shell_param),
      main_command("menu_close", menu_close, app_param),
      main_command("menu_customize", menu_customize, app_param, shell_param, text_arg("toyId")),
      main_command("menu_size", menu_size, app_param, shell_param, number_arg("width"),
                   number_arg("height")),
      main_command("designs_list", designs_list_of, shell_param),
      main_command("designs_save", designs_save_of, app_param, engine_param, shell_param,
                   any_arg("toyId"), any_arg("name")),
      main_command("designs_update", designs_update_of, app_param, engine_param, shell_param,
                   any_arg("id"), any_arg("toyId"), any_arg("scale")),
      main_command("designs_delete", designs_delete_of, app_param, shell_param, any_arg("id")),
  });
  return dispatcher;
}

bool handle_invoke(const AppHandle& app, std::string_view name, const Json& args,
                   Responder respond) {
  return page_commands().dispatch(app, name, args, std::move(respond));
}

}  // namespace tumblora
