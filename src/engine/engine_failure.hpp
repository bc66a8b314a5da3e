// The shared failure operations of the engine bridge: the engine log's own lines, the error
// state, killing the engine and failing the requests that wait for replies.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/engine.hpp"

namespace tumblora {

inline constexpr const char* kEngineStoppedText = "Your toys stopped unexpectedly.";
inline constexpr const char* kEngineConnectTimeoutText =
    "The engine did not connect within 30 seconds.";

// Appends "[shell] {message}\n" to godot.log in the profile folder; failures are ignored.
void write_engine_log(const Engine& engine, std::string_view message);

// Writes the detail to the engine log, drops the thumbnails, publishes the error state and fails
// waiting requests with the message. Does nothing while the engine is being stopped.
void fail_engine(Engine& engine, std::string_view message, std::string_view detail);

// Fires the current launch's kill signal, if any; a second call does nothing.
void kill_engine(Engine& engine);

// The accept time-out of a launch: records its detail and kills it, while it is still current.
void give_up_unconnected_launch(Engine& engine, uint64_t generation);

// Answers every waiting request with {"error": message, "ok": false}.
void fail_pending_requests(Engine& engine, std::string_view message);

}  // namespace tumblora
