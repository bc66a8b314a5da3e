// Builders of the toy library's test documents: signing keys from fixed seeds, signed catalogue
// envelopes, GLB models, PNG images and the descriptors and manifests that name them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/crypto.hpp"
#include "support/json.hpp"

namespace tumblora::testing {

// An Ed25519 key pair made from a seed of 32 equal bytes; the same seed gives the same keys.
class TestSigner {
 public:
  explicit TestSigner(unsigned char seed_byte = 7);
  const Ed25519PublicKey& public_key() const { return public_key_; }
  std::string public_pem() const { return ed25519_public_key_to_pem(public_key_); }
  std::string sign(std::string_view message) const;  // the 64-byte detached signature
  // {"payload": base64 of the bytes, "signature": base64 of their signature}.
  Json envelope_of(std::string_view payload) const;
  Json envelope(const Json& catalog) const { return envelope_of(dump_compact(catalog)); }

 private:
  Ed25519PublicKey public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

// {"baseUrl", "publicKey"} for the signer's key.
Json test_content_config(const TestSigner& signer,
                         std::string_view base_url = "https://content.example.test");

// A GLB container: 12-byte header, the JSON chunk (padded with spaces to 4 bytes) and, when
// `binary_bytes` > 0, a BIN chunk of that many bytes.
std::string glb_bytes(std::string_view json_chunk, size_t binary_bytes = 0);
// A small model that passes every check.
std::string sample_glb();

// A real PNG (greyscale, one bit a pixel unless said, all black, stored deflate blocks) of the
// given size.
std::string png_bytes(uint32_t width, uint32_t height, uint8_t bit_depth = 1);

// {"bytes", "path": "files/<sha256>.<extension>", "sha256"} of the bytes.
Json content_file(std::string_view bytes, std::string_view extension);

// A manifest that passes every rule, with a model and a preview built from `seed` (different
// seeds give different files) and no presets.
Json sample_manifest(std::string_view id, int seed = 0);
// The files of sample_manifest(id, seed): the model's and the preview's bytes.
std::string sample_model_bytes(int seed);
std::string sample_preview_bytes(int seed);

// {"release", "schemaVersion": 2, "toys"}.
Json catalog_of(const Json& toys, uint64_t release = 1);

}  // namespace tumblora::testing
