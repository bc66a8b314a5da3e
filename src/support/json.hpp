// JSON as the program reads and writes it: compact, keys in byte order, strict comparisons, and a
// bounded parse for every document that comes from outside.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tumblora {

using Json = nlohmann::json;

// Deep enough for every document the program reads; hostile nesting beyond it is refused.
inline constexpr int kJsonDepthLimit = 64;

// Compact text (no white space), object keys in ascending byte order, invalid UTF-8 replaced.
std::string dump_compact(const Json& value);

// Equality where 1 and 1.0 differ, while signed and unsigned integers of one value are equal.
bool json_strict_equal(const Json& a, const Json& b);

// An object's member, or null when absent or when the value is not an object.
const Json& member_or_null(const Json& object, std::string_view key);

// Exactly one JSON value with optional white space around it; nothing when the text is not valid
// UTF-8, holds a NUL byte, starts with a byte-order mark, nests deeper than `depth_limit`, or is
// not JSON.
std::optional<Json> parse_json_limited(std::string_view text, int depth_limit = kJsonDepthLimit);

// parse_json_limited that also refuses a text in which any object holds one key twice: the parsed
// value would keep only the last, while another reader of the same text may take the first.
std::optional<Json> parse_json_unique_keys(std::string_view text,
                                           int depth_limit = kJsonDepthLimit);

bool valid_utf8(std::string_view text);

// Whether a value is an integer >= 0 (nlohmann stores such values as signed or unsigned).
bool is_unsigned_integer(const Json& value);

}  // namespace tumblora
