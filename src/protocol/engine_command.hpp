// Validation of the engine commands the page sends. Pure functions: each rule takes the value of
// one key (null pointer when the key is missing) and answers whether it passes.
#pragma once

#include <vector>
#include <string_view>

#include "support/json.hpp"

namespace tumblora {

// Whether the page's command may be passed to the engine.
bool validate_engine_command(const Json& command);

// A toy instance id: 1 to 24 ASCII digits.
bool valid_toy_id(const Json* value);
// A slug of 1 to 64 bytes: runs of a-z and 0-9 joined by single hyphens.
bool valid_toy_type(const Json* value);
// The slug pattern alone on a string, with a byte-length bound.
bool is_slug(std::string_view text, size_t max_bytes);
// A finite JSON number with min <= value <= max.
bool number_in_range(const Json* value, double min, double max);
bool valid_boolean(const Json* value);
// 1 to 40 bytes of a-z and "_".
bool valid_action_name(const Json* value);
// Four finite numbers of absolute value at most 2 whose length is above 0.01.
bool valid_rotation(const Json* value);
bool valid_colors(const Json* value, bool empty_allowed, bool null_allowed);
bool valid_options(const Json* value, bool empty_allowed, bool null_allowed);
// {"colors", "options", "rotation"}: exactly these three keys.
bool valid_look(const Json* value);

// Whether every key of the object is "kind" or one of the listed keys.
bool only_keys(const Json& command, const std::vector<std::string_view>& keys);

// The member's address, or null when absent (or when the value is not an object).
const Json* find_member(const Json& object, std::string_view key);

}  // namespace tumblora
