// Hashing, base64, Ed25519 signatures and random bytes: the few cryptographic tools the program
// needs, each in the strict form its callers rely on. Every function is safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tumblora {

// SHA-256 fed piece by piece. `finish_hex` ends the digest; the object may not be fed afterwards.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  void update(const void* data, size_t size);
  // The digest as 64 lower-case hexadecimal digits.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// SHA-256 of a whole file, read in large pieces; nothing when the file cannot be read.
std::optional<std::string> sha256_file_hex(const std::filesystem::path& path);

// Standard base64 (RFC 4648 alphabet with "+" and "/") with required "=" padding and zero
// trailing bits. Any other character, white space included, refuses the whole input.
std::optional<std::string> base64_decode_strict(std::string_view text);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

using Ed25519PublicKey = std::array<unsigned char, 32>;
inline constexpr size_t kEd25519SignatureBytes = 64;

// Strict detached Ed25519 verification: the signature must be 64 bytes; a non-canonical S, a
// small-order R or public key are refused, and the recomputed R must match byte for byte.
bool ed25519_verify_detached(std::string_view message, std::string_view signature,
                             const Ed25519PublicKey& key);

// Whether 32 bytes are a canonical encoding of a curve point of the prime-order subgroup (small-
// order and mixed-order points are refused).
bool ed25519_valid_public_key(const Ed25519PublicKey& key);

// The key of a PEM "PUBLIC KEY" document holding a DER SubjectPublicKeyInfo of id-Ed25519 with
// no parameters; nothing for any other document, algorithm, encoding or an invalid point.
// White space around the document and inside its base64 lines is allowed; nothing else is.
std::optional<Ed25519PublicKey> ed25519_public_key_from_pem(std::string_view pem);

// The PEM document of a key (the inverse of ed25519_public_key_from_pem), with one base64 line.
std::string ed25519_public_key_to_pem(const Ed25519PublicKey& key);

// Bytes from the operating system's secure random source.
void random_bytes(void* buffer, size_t size);
std::string random_bytes(size_t size);

}  // namespace tumblora
