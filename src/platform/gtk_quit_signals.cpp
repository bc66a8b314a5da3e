#include "platform/gtk_quit_signals.hpp"

#include <glib-unix.h>
#include <signal.h>

namespace tumblora::platform {

namespace {

struct QuitRequest {
  std::function<void()> quit;
  bool requested = false;
};

gboolean on_quit_signal(gpointer data) {
  auto& request = *static_cast<QuitRequest*>(data);
  // The first signal starts the quit; later ones find it under way. The source stays, so that
  // they do not end the process before the engine is stopped.
  if (!request.requested) {
    request.requested = true;
    request.quit();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void handle_quit_signals(std::function<void()> quit) {
  // Lives as long as the process: the sources are never removed.
  auto* handler = new QuitRequest{std::move(quit)};
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal_number, on_quit_signal, handler);
  }
}

}  // namespace tumblora::platform
