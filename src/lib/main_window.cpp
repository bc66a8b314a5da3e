/*
 * Reuses the existing window when there is one and reads the configuration only for a rebuild; no
 * context, no entry or a failed build ends it quietly.
 */
#include "lib/main_window.hpp"

#include "context/context.hpp"

namespace tumblora {

void show_main_window(const AppHandle& app) {
  auto& desktop = app.desktop();
  if (!desktop.has_window("main")) {
    const auto context = app.context();
    const WindowConfig* config = context ? context->window_config("main") : nullptr;
    if (!config || !desktop.create_window(*config)) return;
  }
  desktop.set_window_title("main", "Tumblora");
  desktop.show_window("main");
}

}  // namespace tumblora
