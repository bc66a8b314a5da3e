/*
 * Takes the program from its parts to its exit code. The context is built on a separate, joined
 * thread with a fixed stack size, and the desktop host is built from it. The host then gets its
 * command dispatcher and a start task, and its loop runs until the program ends. Optional
 * preparation runs beside this on another thread, and a shared future makes set-up wait for it.
 */
#include "lib/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>

#include "lib/page_commands.hpp"
#include "support/fatal.hpp"

namespace tumblora {

namespace {

constexpr size_t kContextStackSize = 8 * 1024 * 1024;

// Lives on the starting thread's stack and is lent to the new thread by address, which works
// because that thread is joined before the job goes away. An empty `context` after the join means
// failure, with the reason in `error`.
struct ContextJob {
  const std::function<Context(PageFileTable)>* build;
  PageFileTable page_files;
  std::optional<Context> context;
  std::string error;
};

void* build_context_body(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "build-context");
  // An exception leaving a thread's start function would terminate the process, so it is turned
  // into text for the joining thread to print.
  try {
    job->context.emplace((*job->build)(std::move(job->page_files)));
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

}  // namespace

Context build_context_on_thread(const std::function<Context(PageFileTable)>& build,
                                PageFileTable page_files) {
  ContextJob job{&build, std::move(page_files), std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_t thread;
  bool created = pthread_attr_init(&attributes) == 0;
  created = created && pthread_attr_setstacksize(&attributes, kContextStackSize) == 0 &&
            pthread_create(&thread, &attributes, &build_context_body, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) fatal_error("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) {
    const std::string line =
        "Tumblora: the generated application context failed during creation: " + job.error + "\n";
    std::fputs(line.c_str(), stderr);
    // `_Exit` runs no exit handlers and need not flush streams, so the line is flushed first.
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

int start_application(StartupParts parts) {
  auto context = std::make_shared<const Context>(
      build_context_on_thread(parts.build_context, std::move(parts.page_files)));

  std::shared_ptr<platform::DesktopHost> host;
  try {
    host = parts.build_app(context);
  } catch (const std::exception& e) {
    fatal_error(std::string("error while building Tumblora: ") + e.what());
  }
  AppHandle app(host);
  app.set_context(context);
  host->set_invoke_handler([app](std::string_view name, const Json& args, Responder respond) {
    return handle_invoke(app, name, args, std::move(respond));
  });
  // The extra level of sharing lets the start task, created first, see a future assigned after it.
  // The future stays invalid when there is nothing to prepare.
  auto prepared = std::make_shared<std::shared_future<void>>();
  host->start([app, setup = std::move(parts.setup), prepared] {
    // Blocks the main thread until preparation ends, so preparation must not itself wait for work
    // queued to the main thread.
    if (prepared->valid()) prepared->get();
    if (setup) setup(app);
  });
  // Started once the loop is installed, so its emits queue for the main thread; the loop, and with
  // it the task above, runs only after the future is in place.
  if (parts.prepare) {
    *prepared = std::async(std::launch::async, [app, prepare = std::move(parts.prepare)] {
                  pthread_setname_np(pthread_self(), "prepare-setup");
                  prepare(app);
                }).share();
  }
  return host->run_loop();
}

}  // namespace tumblora
