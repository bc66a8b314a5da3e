/*
 * Builds a complete PNG in memory without an image or compression library, then returns it as
 * base64 text. The pixel rows are wrapped in an uncompressed zlib stream, and each PNG chunk gets
 * its length and checksum from one helper. The same seed always gives the same text.
 */
#include "thumbnail.hpp"

#include <array>
#include <vector>

namespace tumblora::standin {

namespace {

// Bitwise CRC-32 as PNG requires, inverted on entry and exit; passing an earlier result as crc
// continues that checksum.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  // Highest byte first, the order that PNG fields and the zlib checksum use.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and data but not the length, so its start is marked after the
  // length is written.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, crc32(out.data() + start, out.size() - start));
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(v >> shift) & 63]);
  }
  // One or two leftover bytes are padded to four characters: the single byte 0x4D gives "TQ==".
  if (const size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    text.push_back(kAlphabet[(v >> 18) & 63]);
    text.push_back(kAlphabet[(v >> 12) & 63]);
    text.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    text.push_back('=');
  }
  return text;
}

}  // namespace

std::string thumbnail_png_base64(uint32_t seed) {
  constexpr uint32_t kSide = 8;
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(header, kSide);
  put32(header, kSide);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  chunk(png, "IHDR", header);

  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < kSide; ++y) {
    raw.push_back(0);  // filter: none
    for (uint32_t x = 0; x < kSide; ++x) {
      // Red, green and blue are the low 24 bits of the seed, so 0x12AB34CD gives AB, 34, CD and
      // the top byte has no effect.
      raw.push_back(static_cast<uint8_t>(seed >> 16));
      raw.push_back(static_cast<uint8_t>(seed >> 8));
      raw.push_back(static_cast<uint8_t>(seed));
    }
  }
  // A zlib stream with one stored (uncompressed) block.
  std::vector<uint8_t> zlib = {0x78, 0x01, 0x01};
  // A stored block gives its length and the complement, low byte first. Eight rows of 1 + 24 bytes
  // make 200, written as C8 00 37 FF.
  const auto length = static_cast<uint16_t>(raw.size());
  zlib.insert(zlib.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)});
  zlib.insert(zlib.end(), raw.begin(), raw.end());
  // Adler-32 of the uncompressed bytes, which ends the zlib stream; both sums are kept modulo
  // 65521.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(zlib, (b << 16) | a);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", {});
  return base64(png);
}

}  // namespace tumblora::standin
