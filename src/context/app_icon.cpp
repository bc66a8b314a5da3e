// The application's icon, drawn in code so that the program carries it without any file: a toy
// spinner (a coral disc with three lobes around a light hub) on a transparent background.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "context/context.hpp"

namespace tumblora {

namespace {

// Coverage of a disc at one pixel, with a one-pixel soft edge.
double disc(double x, double y, double cx, double cy, double radius) {
  const double distance = std::hypot(x - cx, y - cy);
  return std::clamp(radius - distance + 0.5, 0.0, 1.0);
}

void blend(uint8_t* pixel, double coverage, uint8_t r, uint8_t g, uint8_t b) {
  if (coverage <= 0) return;
  const double alpha = pixel[3] / 255.0;
  const double out = coverage + alpha * (1 - coverage);
  const auto mix = [&](uint8_t under, uint8_t over) {
    return static_cast<uint8_t>(
        std::lround((over * coverage + under * alpha * (1 - coverage)) / out));
  };
  pixel[0] = mix(pixel[0], r);
  pixel[1] = mix(pixel[1], g);
  pixel[2] = mix(pixel[2], b);
  pixel[3] = static_cast<uint8_t>(std::lround(out * 255));
}

}  // namespace

Icon application_icon(uint32_t size) {
  Icon icon{size, size, std::vector<uint8_t>(size_t{size} * size * 4, 0)};
  const double s = size;
  const double c = s / 2;
  for (uint32_t row = 0; row < size; ++row) {
    for (uint32_t column = 0; column < size; ++column) {
      const double x = column + 0.5, y = row + 0.5;
      uint8_t* pixel = &icon.rgba[(size_t{row} * size + column) * 4];
      double lobes = 0;
      for (int i = 0; i < 3; ++i) {
        const double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / 3;
        lobes = std::max(lobes, disc(x, y, c + std::cos(angle) * s * 0.27,
                                     c + std::sin(angle) * s * 0.27, s * 0.2));
      }
      lobes = std::max(lobes, disc(x, y, c, c, s * 0.2));
      blend(pixel, lobes, 0xff, 0x6b, 0x5a);
      blend(pixel, disc(x, y, c, c, s * 0.09), 0xff, 0xf4, 0xe8);
    }
  }
  return icon;
}

}  // namespace tumblora
