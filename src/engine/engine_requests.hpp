// Requests to the engine: each command goes out stamped with a fresh "requestId" and waits a
// bounded time for its reply. A request never fails: every outcome is an `EngineReply`.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>

#include "engine/engine.hpp"
#include "support/runtime.hpp"

namespace tumblora {

inline constexpr const char* kEngineRestartingText =
    "Your toys are restarting. Try again in a moment.";
inline constexpr const char* kEngineNoAnswerText = "That didn't go through. Try again.";

// {"error": text, "ok": false}
Json local_engine_reply(std::string_view text);

// Sends the command (a JSON object) and returns the engine's reply, or a local reply when no
// engine is connected, the connection ends or no reply comes in time.
asio::awaitable<Json> request_engine(EnginePtr engine, Json command);

// The same request without a task: the command leaves from the calling thread before this returns,
// and `done` gets the reply (or the local reply) on the thread it arrives on, mostly the engine
// lane. `done` must be quick and must not wait for that thread.
void request_engine_then(const EnginePtr& engine, Json command, std::function<void(Json)> done);

// Asks a freshly connected engine for its state; the reply is not looked at.
asio::awaitable<void> request_engine_state(EnginePtr engine);

}  // namespace tumblora
