// The pixel format of status icons.
#pragma once

#include <cstdint>
#include <vector>

#include "context/context.hpp"

namespace tumblora {

// Straight RGBA rows as ARGB32 in network byte order (A, R, G, B per pixel), the status icon's
// pixmap format. Empty when the icon's size and pixel count disagree.
std::vector<uint8_t> argb32_pixmap(const Icon& icon);

}  // namespace tumblora
