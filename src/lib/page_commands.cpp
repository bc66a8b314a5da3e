/*
 * Ties each page command's name to the function that runs it and passes page calls to that table.
 * An entry lists the records and the JSON arguments its function takes, in the order of the
 * function's parameters. Small adapters stand between the table and the designs, content and
 * telemetry functions: they pick the one store or library needed out of the shell, so those
 * functions never receive the whole record.
 */
#include "lib/page_commands.hpp"

#include "content/content_commands.hpp"
#include "content/content_quick_commands.hpp"
#include "designs/designs_commands.hpp"
#include "engine/engine.hpp"
#include "engine/engine_messages.hpp"
#include "lib/engine_commands.hpp"
#include "lib/first_run_welcome.hpp"
#include "lib/launch_at_login.hpp"
#include "lib/menu_commands.hpp"
#include "stores/analytics.hpp"
#include "stores/diagnostics.hpp"
#include "stores/support_message.hpp"
#include "stores/telemetry_store.hpp"
#include "support/test_services.hpp"
#include "updates/updates.hpp"

namespace tumblora {

namespace {

// The designs commands send their usage events through the shell's telemetry store.
UsageEventSink usage_events_of(const Shell& shell) {
  // Captures a copy of the store pointer, not the shell reference, so the sink can be called after
  // this function's caller has returned. Without a store the event is dropped.
  return [store = shell.telemetry_store](std::string_view event, Json properties) {
    if (store) track_event(*store, event, properties);
  };
}

Json designs_list_of(const Shell& shell) {
  // The design store must already be set in the shell when this runs; the save, update and delete
  // adapters rely on the same.
  return designs_list(*shell.design_store);
}

Json designs_save_of(const AppHandle& app, const Engine& engine, Shell& shell, const Json& toy_id,
                     const Json& name) {
  // Of the designs adapters only this one passes a usage sink; updating and deleting get none.
  return designs_save(app, engine, *shell.design_store, usage_events_of(shell), toy_id, name);
}

Json designs_update_of(const AppHandle& app, const Engine& engine, Shell& shell, const Json& id,
                       const Json& toy_id, const Json& scale) {
  // The three values go on as raw JSON, with no check of type or range at this level.
  return designs_update(app, engine, *shell.design_store, id, toy_id, scale);
}

Json designs_delete_of(const AppHandle& app, Shell& shell, const Json& id) {
  return designs_delete(app, *shell.design_store, id);
}

CommandAnswer telemetry_consent_of(Engine& engine, Shell& shell, const std::string& consent) {
  // Gives a CommandAnswer instead of plain Json, so the call can be rejected with a text as well
  // as resolved.
  return telemetry_consent(engine, *shell.telemetry_store, consent);
}

Json content_image_of(const Shell& shell, const std::string& name) {
  return content_image(*shell.toy_library, name);
}

void content_cancel_of(const Shell& shell, const std::string& id) {
  content_cancel(*shell.toy_library, id);
}

// Each argument of a co_await is built as a named local first (g++ 12 destroys temporaries built
// inside a co_await expression twice).
asio::awaitable<Json> content_download_of(std::shared_ptr<Engine> engine,
                                          std::shared_ptr<Shell> shell, Json id) {
  ContentFetcher fetcher(test_services_ca_file());
  ContentEventSink events = usage_events_of(*shell);
  // A copy of the shell's pointer: moving it into the call below leaves the shell's own in place.
  ContentPtr library = shell->toy_library;
  co_return co_await content_download(std::move(engine), std::move(library), std::move(fetcher),
                                      std::move(events), std::move(id));
}

// The records arrive as shared pointers by value because a coroutine outlives the call that starts
// it; references to them could dangle after the first suspension.
asio::awaitable<Json> content_remove_of(std::shared_ptr<Engine> engine,
                                        std::shared_ptr<Shell> shell, std::string id) {
  ContentPtr library = shell->toy_library;
  co_return co_await content_remove(std::move(engine), std::move(library), std::move(id));
}

asio::awaitable<Json> content_refresh_of(std::shared_ptr<Engine> engine,
                                         std::shared_ptr<Shell> shell) {
  // Each refresh builds its own fetcher, as each download does, so no fetcher is shared between
  // running tasks. Unlike a download it is given no usage sink.
  ContentFetcher fetcher(test_services_ca_file());
  ContentPtr library = shell->toy_library;
  co_return co_await content_refresh(std::move(engine), std::move(library), std::move(fetcher));
}

}  // namespace

// One line per command; commands join this table as their bodies land.
const CommandDispatcher& page_commands() {
  // Built on the first call and kept for the rest of the run; the language makes that first
  // construction thread-safe. Parameter descriptors must follow the order and types of the
  // function: any_arg hands over raw Json, text_arg a string, number_arg a double and flag_arg a
  // bool. For example, "menu_size" with width 240 and height 320 ends in menu_size(app, shell,
  // 240, 320).
  static const CommandDispatcher dispatcher({
      main_command("engine_snapshot", engine_snapshot, engine_param),
      main_command("engine_thumbnails", engine_thumbnails, engine_param),
      responder_command("engine_command", engine_command, app_param, engine_param, shell_param,
                        any_arg("command")),
      task_command("engine_restart", engine_restart, engine_param, shell_param),
      main_command("app_welcomed", app_welcomed, engine_param),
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
      main_command("telemetry_consent", telemetry_consent_of, engine_param, shell_param,
                   text_arg("consent")),
      main_command("app_copy_diagnostics", app_copy_diagnostics, app_param, engine_param),
      main_command("app_open_logs", app_open_logs, app_param, engine_param),
      task_command("app_send_support", app_send_support, app_param, text_arg("email"),
                   text_arg("message")),
      task_command("update_check", update_check, app_param),
      task_command("update_install", update_install, app_param),
      main_command("content_image", content_image_of, shell_param, text_arg("name")),
      main_command("content_cancel", content_cancel_of, shell_param, text_arg("id")),
      task_command("content_download", content_download_of, engine_param, shell_param,
                   any_arg("id")),
      task_command("content_remove", content_remove_of, engine_param, shell_param, text_arg("id")),
      task_command("content_refresh", content_refresh_of, engine_param, shell_param),
  });
  return dispatcher;
}

bool handle_invoke(const AppHandle& app, std::string_view name, const Json& args,
                   Responder respond) {
  // The responder is moved along because a task command can answer after this call has returned.
  return page_commands().dispatch(app, name, args, std::move(respond));
}

}  // namespace tumblora
