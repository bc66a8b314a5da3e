/*
 * Moves each pixel's alpha byte from last place to first, leaving the colour order unchanged.
 */
#include "platform/status_icon_pixmap.hpp"

namespace tumblora {

std::vector<uint8_t> argb32_pixmap(const Icon& icon) {
  // Multiplying in 64 bits keeps large sizes from wrapping.
  const uint64_t pixels = uint64_t{icon.width} * icon.height;
  if (pixels == 0 || icon.rgba.size() != pixels * 4) return {};
  std::vector<uint8_t> argb(icon.rgba.size());
  for (size_t i = 0; i < icon.rgba.size(); i += 4) {
    argb[i] = icon.rgba[i + 3];
    argb[i + 1] = icon.rgba[i];
    argb[i + 2] = icon.rgba[i + 1];
    argb[i + 3] = icon.rgba[i + 2];
  }
  return argb;
}

}  // namespace tumblora
