/*
 * Wraps two start-up steps so that a start either becomes the running instance or hands itself
 * over and exits. The wrapped `build_app` makes the claim before anything is built; the wrapped
 * `setup` later registers the claimed server and begins serving. Both closures share one heap slot
 * that holds the server in between, so the build must come before the set-up.
 */
#include "lib/second_instance.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "foundation/launch_args.hpp"
#include "lib/main_window.hpp"
#include "platform/single_instance.hpp"
#include "support/main_thread.hpp"

namespace tumblora {

namespace {

// Long enough for a running instance to finish quitting (the engine's stop is bounded by about
// eight seconds), after which this start becomes the program.
constexpr auto kHandOverWait = std::chrono::seconds(20);

std::string working_folder() {
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    // Only a too small buffer is worth another try. The size doubles from 4096 bytes up to 2 MiB,
    // the last size tried; an empty text stands for a folder that cannot be told.
    if (errno != ERANGE || buffer.size() > (1 << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

void print_line(const std::string& text) {
  const std::string line = "Tumblora: " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Becomes the first instance, or hands this start over and ends the process.
std::shared_ptr<platform::InstanceServer> claim_or_hand_over(std::string_view name) {
  const auto choice = platform::choose_instance_folder(std::getenv("XDG_RUNTIME_DIR"),
                                                       std::getenv("TMPDIR"), ::geteuid(), name);
  if (choice.private_fallback) {
    // A problem with the fallback folder gives up the check, not the start: the null server
    // returned makes set-up skip serving.
    if (auto problem = platform::ensure_private_folder(choice.folder)) {
      print_line("running without the single-instance check: " + *problem);
      return nullptr;
    }
  }
  const platform::ForwardedStart start{process_arguments(), working_folder()};
  auto claim = platform::claim_instance(choice.folder, name, start, kHandOverWait);
  switch (claim.role) {
    case platform::InstanceRole::primary:
      return std::move(claim.server);
    case platform::InstanceRole::forwarded:
      std::fflush(nullptr);
      std::exit(0);
    case platform::InstanceRole::unavailable:
      break;
  }
  // With another instance known to run, going on would make a second one, so this start ends
  // instead.
  if (claim.other_instance_running) {
    print_line("another instance is running but did not answer: " + claim.error);
    std::fflush(nullptr);
    std::exit(1);
  }
  print_line("running without the single-instance check: " + claim.error);
  return nullptr;
}

}  // namespace

void on_second_instance(const AppHandle& app, const std::vector<std::string>&, const std::string&) {
  show_main_window(app);
}

void stop_taking_starts(const AppHandle& app) {
  if (const auto server = app.try_state<platform::InstanceServer>()) server->stop_taking_starts();
}

StartupParts with_single_instance(StartupParts parts) {
  auto server = std::make_shared<std::shared_ptr<platform::InstanceServer>>();
  parts.build_app = [build = std::move(parts.build_app),
                     server](const std::shared_ptr<const Context>& context) {
    const std::string name = context && !context->config.identifier.empty()
                                 ? context->config.identifier
                                 : std::string("tumblora");
    *server = claim_or_hand_over(name);
    return build(context);
  };
  parts.setup = [setup = std::move(parts.setup), server](const AppHandle& app) {
    // Emptying the slot leaves the application's records as the server's holder.
    if (auto held = std::exchange(*server, nullptr)) {
      // Kept with the application's records for the rest of the program's life.
      app.manage(held);
      // The server is itself one of the application's records, so its handler holds the
      // application weakly; a strong handle would keep both alive in a cycle. The lock is taken
      // inside the main-thread task because the application may be gone by the time that runs.
      held->serve([weak = app.weak()](platform::ForwardedStart start) {
        run_on_main([weak, start = std::move(start)] {
          if (const auto app = weak.lock()) {
            on_second_instance(*app, start.arguments, start.working_folder);
          }
        });
      });
    }
    if (setup) setup(app);
  };
  return parts;
}

}  // namespace tumblora
