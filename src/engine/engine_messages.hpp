// The engine's messages after its hello: replies to requests, its desktop state, toy thumbnails,
// and the user-interaction messages that go on to the shell's router.
#pragma once

#include <string_view>

#include "engine/engine.hpp"

namespace tumblora {

// Acts on one message object; malformed or unknown messages have no effect. Never fails.
void handle_engine_message(Engine& engine, Json message);

// A toy instance id as the engine writes it: 1 to 24 ASCII digits.
bool valid_thumbnail_toy_id(std::string_view text);

// A thumbnail's base64 PNG text: 11 to 200,000 characters of the base64 alphabet, starting with
// the encoded PNG signature "iVBORw0KGgo".
bool valid_thumbnail_png(std::string_view text);

// Page command body `engine_thumbnails`: toy instance id to PNG data URL.
Json engine_thumbnails(const Engine& engine);

}  // namespace tumblora
