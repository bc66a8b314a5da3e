#include "platform/gtk_quit_signals.hpp"

#include <glib-unix.h>
#include <signal.h>

namespace tumblora::platform {

namespace {

// Touched only on the main loop's thread: by the signal sources and by `on_quit_signal`.
struct QuitRequest {
  std::function<void()> quit;
  bool caught = false;
  bool started = false;
};

QuitRequest& quit_request() {
  static QuitRequest request;
  return request;
}

void start_quit_once(QuitRequest& request) {
  if (request.started || !request.quit) return;
  request.started = true;
  request.quit();
}

gboolean on_signal_source(gpointer) {
  // The first signal starts the quit; later ones find it under way. The source stays, so that
  // they do not end the process before the engine is stopped.
  QuitRequest& request = quit_request();
  request.caught = true;
  start_quit_once(request);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void catch_quit_signals() {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal_number, on_signal_source, nullptr);
  }
}

void on_quit_signal(std::function<void()> quit) {
  QuitRequest& request = quit_request();
  request.quit = std::move(quit);
  if (request.caught) start_quit_once(request);
}

}  // namespace tumblora::platform
