// The incoming side of a proven engine connection, read on the main loop where there is one.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "engine/engine.hpp"
#include "engine/engine_line_reader.hpp"
#include "support/runtime.hpp"

namespace tumblora {

// Runs on the engine lane. Where the program's main loop watches descriptors, the main thread
// reads and handles the connection's messages itself: a reply then reaches the page's answer,
// which is given there, without first waking the lane, a hand-over that costs about as much as the
// rest of a command's way back. Ends true once the reading is over (at the connection's end, a
// line over the limit, a line that is not a JSON object or a failed read); false when there is no
// such loop, or from the moment it goes away, and the lane is to read on with the same reader.
// The reader holds what came after the hello.
asio::awaitable<bool> read_on_main_loop(EnginePtr engine,
                                        std::shared_ptr<asio::ip::tcp::socket> socket,
                                        std::shared_ptr<LineReader> reader);

}  // namespace tumblora
