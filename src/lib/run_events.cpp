/*
 * Ties the desktop's exit request to the engine's `stopping` flag, through a weak handle that does
 * not keep the application alive.
 */
#include "lib/run_events.hpp"

#include "engine/engine.hpp"
#include "foundation/records.hpp"

namespace tumblora {

bool allow_exit_without_code(const AppHandle& app) {
  return require_record<Engine>(app)->stopping.load();
}

void install_run_event_handler(const AppHandle& app) {
  app.desktop().set_exit_request_handler([weak = app.weak()] {
    const auto app = weak.lock();
    return !app || allow_exit_without_code(*app);
  });
}

}  // namespace tumblora
