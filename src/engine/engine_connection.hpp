// The control connection of one launch: accept the engine, check its hello, then carry requests
// out and messages in until the connection ends.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.hpp"
#include "support/runtime.hpp"

namespace tumblora {

class LineQueue;

// Runs on the engine lane (the listener's executor), as does the writer task. Takes connections
// until one presents the launch's token in its hello, each within the hello time limit; one that
// fails the check is closed at once. The listener is closed as soon as a connection has proven
// itself; when none has by the accept limit (the one in force when the launch began), the engine
// is killed. A proven connection waits while set-up holds the engine (engine_hold.hpp).
asio::awaitable<void> engine_connection_task(asio::ip::tcp::acceptor listener, std::string token,
                                             EnginePtr engine, uint64_t generation,
                                             std::chrono::milliseconds accept_limit);

// Starts a task on the engine lane; a failure escaping it goes to standard error.
void spawn_on_lane(asio::awaitable<void> task);

// Writes the queued lines to the socket in order until the queue closes or a write fails, then
// closes the queue and shuts down the sending direction.
asio::awaitable<void> engine_writer_task(std::shared_ptr<LineQueue> queue,
                                         std::shared_ptr<asio::ip::tcp::socket> socket);

// Whether the hello's "token" is a string equal to the launch's token. The comparison takes the
// same time wherever the first difference lies.
bool hello_token_matches(const Json& token, std::string_view expected);

// "windowId" as a signed 64-bit decimal integer: an optional sign and one or more digits.
std::optional<int64_t> parse_window_id(std::string_view text);

// Starts the taskbar hiding of the engine's window when the text names a non-zero window.
void hide_engine_taskbar_entry(EnginePtr engine, std::string_view window_id);

}  // namespace tumblora
