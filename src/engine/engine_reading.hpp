// The incoming side of a proven engine connection: its messages are read and handled one by one
// until the connection ends.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "engine/engine.hpp"
#include "engine/engine_line_reader.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// Runs on the engine lane and ends with the connection's reading: at its end, a line over the
// limit, a line that is not a JSON object, or a failed read. The reader holds what came after
// the hello. Where the program's main loop watches descriptors, the main thread reads and handles
// the messages itself: a reply then reaches the page's answer, which is given there, without
// first waking the lane, a hand-over that costs about as much as the rest of a command's way
// back. Without such a loop, or from the moment it goes away, the lane reads.
asio::awaitable<void> read_engine_messages(EnginePtr engine,
                                           std::shared_ptr<asio::ip::tcp::socket> socket,
                                           std::shared_ptr<LineReader> reader);

}  // namespace tumblora
