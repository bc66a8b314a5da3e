// Reading installed.json's text. Every record carries the whole signed envelope it was installed
// from, so most of the file is the same few envelopes over and over: in the compact form the
// program writes, each distinct envelope text is parsed once and the other records copy it.
#pragma once

#include <optional>
#include <string_view>

#include "support/json.hpp"

namespace tumblora {

// The same value as parse_json_limited(text) for every text: any text that is not in the written
// compact form, or that holds a piece that does not parse, is parsed whole.
std::optional<Json> parse_install_records(std::string_view text);

}  // namespace tumblora
