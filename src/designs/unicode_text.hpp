// The Unicode rules that design names, colours and summaries rely on, taken from ICU: the full
// lower-case mapping, the White_Space property and lengths counted in Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tumblora {

// The full, locale-independent lower-case mapping of a UTF-8 text (one character may become
// several, and a final capital sigma becomes the final form).
std::string unicode_lower(std::string_view text);

// The pieces of the text between runs of White_Space characters, empty pieces dropped.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// The number of Unicode scalar values in a UTF-8 text.
size_t scalar_count(std::string_view text);

// The first `count` scalar values of a UTF-8 text (the whole text when it is shorter).
std::string_view first_scalars(std::string_view text, size_t count);

}  // namespace tumblora
