// Program start-up: the context built on a thread of its own, the application built from it, the
// set-up hook and the command dispatcher installed, and the event loop run.
#pragma once

#include <functional>
#include <memory>

#include "context/context.hpp"
#include "foundation/app_handle.hpp"
#include "platform/desktop_host.hpp"

namespace tumblora {

// The parts start-up assembles; `run` gives the program's own, tests give their own.
struct StartupParts {
  PageFileTable page_files;
  // Builds the context; a throw is the context's failure (exit code 101).
  std::function<Context(PageFileTable)> build_context;
  // Builds the desktop application from the context; a throw fails the build (fatal).
  std::function<std::shared_ptr<platform::DesktopHost>(const std::shared_ptr<const Context>&)>
      build_app;
  // Runs once on the main thread when the loop is ready and the configured windows exist.
  std::function<void(const AppHandle&)> setup;
  // When set, runs once on a thread of its own while the windows are built (the main loop is
  // installed by then); `setup` runs only after it has ended, and a throw from it is rethrown
  // there.
  std::function<void(const AppHandle&)> prepare;
};

// Builds the context on a named thread with an 8 MiB stack and joins it. Ends the program with
// "unable to create thread with 8MiB stack" when the thread cannot be created, and with exit code
// 101 (after one line on standard error) when building the context fails.
Context build_context_on_thread(const std::function<Context(PageFileTable)>& build,
                                PageFileTable page_files);

// The whole start-up; gives the exit code when the event loop ends.
int start_application(StartupParts parts);

// The program's start-up with its own parts; does not return (the process ends with the loop).
[[noreturn]] void run();

}  // namespace tumblora
