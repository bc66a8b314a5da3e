// Small generated PNG thumbnails, base64-encoded as the engine sends them.
#pragma once

#include <cstdint>
#include <string>

namespace tumblora::standin {

// An 8x8 PNG filled with one colour derived from the seed.
std::string thumbnail_png_base64(uint32_t seed);

}  // namespace tumblora::standin
