/*
 * Assembles the tray's icon and menu and routes its events to the window, shortcut and quit code.
 * Each handler given to the service locks a weak handle, does nothing once the application is
 * gone, and otherwise passes the event to a function that picks the action or writes the notice.
 */
#include "lib/tray.hpp"

#include "lib/tray_model.hpp"

#include <cstdio>

#include "engine/engine_failure.hpp"
#include "lib/main_window.hpp"
#include "lib/quit.hpp"
#include "lib/shortcut.hpp"
#include "support/fatal.hpp"

namespace tumblora {

namespace {

// Tray notices belong in the engine log beside the other "[shell] " lines.
void write_tray_notice(const AppHandle& app, const std::string& text) {
  // Without a registered engine there is no log to write to, so the notice goes to standard error
  // with the prefix added here.
  if (const auto engine = app.try_state<Engine>()) {
    write_engine_log(*engine, text);
  } else {
    std::fprintf(stderr, "[shell] %s\n", text.c_str());
  }
}

}  // namespace

std::optional<std::string> build_tray(const AppHandle& app) {
  const auto context = app.context();
  // A missing icon ends the program on the spot, while a missing tray service is returned as an
  // error for set-up to deal with.
  if (!context || !context->default_window_icon) fatal_error("app icon");
  const auto service = app.try_state<TrayService>();
  if (!service) return std::string("no tray is available on this desktop");

  TraySpec spec;
  spec.id = "tumblora";
  spec.title = "Tumblora";
  spec.tooltip = tray_tooltip();
  spec.icon = *context->default_window_icon;
  spec.items = tray_menu_items();

  // The service keeps the handlers for the program's life: they must not keep the application.
  const WeakAppHandle weak = app.weak();
  TrayHandlers handlers;
  handlers.on_menu_item = [weak](const std::string& id) {
    if (const auto app = weak.lock()) on_tray_menu_event(*app, id);
  };
  handlers.on_icon_event = [weak](const TrayIconEvent& event) {
    if (const auto app = weak.lock()) on_tray_icon_event(*app, event);
  };
  handlers.on_notice = [weak](const std::string& text) {
    if (const auto app = weak.lock()) write_tray_notice(*app, text);
  };
  return service->show(spec, std::move(handlers));
}

void on_tray_menu_event(const AppHandle& app, std::string_view item_id) {
  // These ids must match those in `tray_menu_items`; an item renamed in one place alone would do
  // nothing when chosen.
  if (item_id == "open") {
    show_main_window(app);
  } else if (item_id == "hide_all") {
    toggle_all_toys(app);
  } else if (item_id == "quit") {
    // A handle of its own keeps the application alive through the call, whatever becomes of the
    // caller's.
    const AppHandle own = app;
    request_quit(own);
  }
}

void on_tray_icon_event(const AppHandle& app, const TrayIconEvent& event) {
  if (event.kind == TrayIconEventKind::click && event.button == TrayButton::left) {
    show_main_window(app);
  }
}

}  // namespace tumblora
