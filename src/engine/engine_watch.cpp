#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>

#include "engine/engine_exit.hpp"
#include "engine/engine_process.hpp"

namespace tumblora {

namespace {

// Waits on the runtime until the process has ended and been reaped. A pidfd becomes readable when
// its process ends; a readiness that comes without an ended process (the reactor may wake early)
// waits again. Nothing when the wait itself failed: the caller falls back to a blocking reap.
asio::awaitable<std::optional<EngineProcess::Reaped>> wait_on_runtime(EngineProcess& process) {
  // The descriptor owns the pidfd and closes it; Asio makes it non-blocking, which stays on it.
  const int watched = process.open_watch_descriptor();
  if (watched < 0) co_return std::nullopt;
  asio::posix::stream_descriptor descriptor(co_await asio::this_coro::executor, watched);
  for (;;) {
    auto [error] = co_await descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                                  asio::as_tuple(asio::use_awaitable));
    if (error) co_return std::nullopt;
    auto reaped = process.reap_if_ended();
    if (!reaped.running) co_return reaped;
  }
}

}  // namespace

asio::awaitable<void> engine_watch_task(std::shared_ptr<EngineProcess> process, EnginePtr engine) {
  std::optional<std::string> status;
  if (auto reaped = co_await wait_on_runtime(*process)) {
    status = std::move(reaped->status);
  } else {
    auto reap = [process] { return process->reap(); };
    status = co_await run_blocking(std::move(reap));
  }
  on_engine_exit(engine, status.value_or("unknown"));
}

}  // namespace tumblora
