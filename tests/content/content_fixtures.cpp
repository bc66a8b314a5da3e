/*
 * Builds test files byte by byte, and the JSON that names them. Small helpers append integers,
 * checksums and chunks to a string, and glb_bytes and png_bytes stack these into whole containers.
 * content_file hashes finished bytes, so its size, path and digest agree with them.
 * sample_manifest rebuilds the model and preview from the seed, so a test that serves
 * sample_model_bytes and sample_preview_bytes must pass the same seed.
 */
#include "content/content_fixtures.hpp"

#include <sodium.h>

#include <stdexcept>

namespace tumblora::testing {

namespace {

void put_u32_le(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_u32_be(std::string& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t crc32_of(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is mixed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts the data alone, while the CRC covers the type and the data, hence the joined
// copy.
void put_png_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32_be(out, static_cast<uint32_t>(data.size()));
  std::string typed(type);
  typed.append(data);
  out.append(typed);
  put_u32_be(out, crc32_of(typed));
}

// zlib stream of stored (uncompressed) deflate blocks.
std::string zlib_stored(std::string_view raw) {
  std::string out("\x78\x01", 2);
  size_t offset = 0;
  // Runs at least once, so empty input still gets its final block. 70000 bytes make two blocks, of
  // 65535 and 4465, and the second is marked last.
  do {
    const size_t length = std::min<size_t>(65535, raw.size() - offset);
    const bool last = offset + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(~length & 0xFF));
    out.push_back(static_cast<char>((~length >> 8) & 0xFF));
    out.append(raw.substr(offset, length));
    offset += length;
  } while (offset < raw.size());
  // Adler-32 of the raw bytes; unlike the block lengths it is stored high byte first.
  uint32_t a = 1, b = 0;
  for (char c : raw) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  put_u32_be(out, (b << 16) | a);
  return out;
}

}  // namespace

TestSigner::TestSigner(unsigned char seed_byte) {
  // sodium_init returns 1 when it has run before, so making a second signer is no error.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed;
  seed.fill(seed_byte);
  crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
}

std::string TestSigner::sign(std::string_view message) const {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key_.data());
  return signature;
}

// The signature covers the raw payload, not its base64 text.
Json TestSigner::envelope_of(std::string_view payload) const {
  return Json{{"payload", base64_encode(payload)}, {"signature", base64_encode(sign(payload))}};
}

Json test_content_config(const TestSigner& signer, std::string_view base_url) {
  return Json{{"baseUrl", std::string(base_url)}, {"publicKey", signer.public_pem()}};
}

std::string glb_bytes(std::string_view json_chunk, size_t binary_bytes) {
  std::string json(json_chunk);
  while (json.size() % 4 != 0) json.push_back(' ');
  // Rounds up to a multiple of 4, and the chunk length announces the rounded size. With 27 bytes
  // of JSON and 5 of binary, the chunks hold 28 and 8, and the total is 12 + 8 + 28 + 8 + 8 = 64.
  const size_t binary_padded = (binary_bytes + 3) / 4 * 4;
  const size_t total = 12 + 8 + json.size() + (binary_bytes > 0 ? 8 + binary_padded : 0);
  std::string out = "glTF";
  put_u32_le(out, 2);
  put_u32_le(out, static_cast<uint32_t>(total));
  put_u32_le(out, static_cast<uint32_t>(json.size()));
  out.append("JSON");
  out.append(json);
  if (binary_bytes > 0) {
    put_u32_le(out, static_cast<uint32_t>(binary_padded));
    out.append("BIN");
    // Pushed on its own because appending a C string stops at the first NUL.
    out.push_back('\0');
    for (size_t i = 0; i < binary_padded; ++i) out.push_back(static_cast<char>(i * 31 % 251));
  }
  return out;
}

std::string sample_glb() {
  return glb_bytes(
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":64}],"meshes":[{"primitives":[]}],)"
      R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})",
      64);
}

std::string png_bytes(uint32_t width, uint32_t height, uint8_t bit_depth) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  header.push_back(static_cast<char>(bit_depth));
  header.append(std::string("\x00\x00\x00\x00", 4));  // greyscale, no interlace
  put_png_chunk(out, "IHDR", header);
  // One filter byte, then the pixels rounded up to whole bytes: 17 pixels of one bit give 1 + 3 =
  // 4.
  const size_t row_bytes = 1 + (static_cast<size_t>(width) * bit_depth + 7) / 8;
  put_png_chunk(out, "IDAT", zlib_stored(std::string(row_bytes * height, '\0')));
  put_png_chunk(out, "IEND", "");
  return out;
}

Json content_file(std::string_view bytes, std::string_view extension) {
  const std::string digest = sha256_hex(bytes);
  return Json{{"bytes", bytes.size()},
              {"path", "files/" + digest + "." + std::string(extension)},
              {"sha256", digest}};
}

std::string sample_model_bytes(int seed) {
  return glb_bytes(R"({"asset":{"version":"2.0"},"extras":{"seed":)" + std::to_string(seed) + "}}",
                   16);
}

std::string sample_preview_bytes(int seed) {
  // The seed goes into the width, so the header differs even when the rows take the same number of
  // bytes.
  return png_bytes(16 + seed, 16);
}

Json sample_manifest(std::string_view id, int seed) {
  return Json{{"behavior", "spinner"},
              {"description", "A toy made for tests."},
              {"family", "spinners"},
              {"files",
               {{"model", content_file(sample_model_bytes(seed), "glb")},
                {"preview", content_file(sample_preview_bytes(seed), "png")},
                {"presets", Json::object()}}},
              {"id", std::string(id)},
              {"name", "Test toy"},
              {"subtitle", "For tests"},
              {"version", 1}};
}

Json catalog_of(const Json& toys, uint64_t release) {
  return Json{{"release", release}, {"schemaVersion", 2}, {"toys", toys}};
}

}  // namespace tumblora::testing
