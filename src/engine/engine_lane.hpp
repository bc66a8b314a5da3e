// The one thread that carries the engine connections: their listener, hello, writer and time
// limits, and their reading wherever no main loop reads them (engine_reading.hpp). On the shared runtime's many threads every socket event may land on a different thread,
// and those hand-offs cost more than the whole round trip to the engine; here the reactor, the
// reader and the requests it answers stay on one thread.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

namespace tumblora {

// Started on first use; lives until the program ends.
boost::asio::io_context& engine_lane();

bool on_engine_lane();

// Whether a request whose continuation belongs to `executor` may resume right on this thread: it
// is the shared runtime's plain executor (no strand, no ordering to keep) and this thread is the
// engine lane or one of the runtime's own.
bool may_resume_here(const boost::asio::any_io_executor& executor);

}  // namespace tumblora
