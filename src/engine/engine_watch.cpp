#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>

#include "engine/engine_exit.hpp"
#include "engine/engine_process.hpp"

namespace tumblora {

asio::awaitable<void> engine_watch_task(std::shared_ptr<EngineProcess> process, EnginePtr engine) {
  // A pidfd becomes readable when its process ends. The stream descriptor closes its own copy.
  const int watched = ::fcntl(process->pidfd(), F_DUPFD_CLOEXEC, 0);
  std::optional<std::string> status;
  if (watched >= 0) {
    asio::posix::stream_descriptor descriptor(co_await asio::this_coro::executor, watched);
    co_await descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                   asio::as_tuple(asio::use_awaitable));
    status = process->reap();
  } else {
    auto reap = [process] { return process->reap(); };
    status = co_await run_blocking(std::move(reap));
  }
  on_engine_exit(engine, status.value_or("unknown"));
}

}  // namespace tumblora
