#pragma once

#include <string_view>

namespace tumblora {

// Ends the program after a start-up fault that leaves it unusable. The text goes to standard error.
[[noreturn]] void fatal_error(std::string_view text);

}  // namespace tumblora
