/*
 * Wraps OpenSSL for SHA-256 and base64 decoding, and libsodium for base64 encoding, Ed25519 and
 * random bytes. The functions that use libsodium initialise it on entry, so callers need no set-up
 * step. Reading a PEM key chains the pieces: the labels are stripped, the body goes through the
 * strict decoder, the fixed DER prefix is compared and the remaining 32 bytes are checked as a
 * curve point. Writing a key runs the same layout in reverse.
 */
#include "support/crypto.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tumblora {

namespace {

void ensure_sodium() {
  // The static's initialiser runs once even when threads arrive together. If it throws, the static
  // stays uninitialised and the next call tries again.
  static const bool ready = [] {
    // sodium_init gives 1 when the library was already initialised, so only a negative result is a
    // failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    return true;
  }();
  (void)ready;
}

std::string to_lower_hex(const unsigned char* bytes, size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace

// OpenSSL's SHA-256 uses the processor's SHA extensions where present, which libsodium's does not.
struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  // Freeing a null context is allowed, which covers a constructor that failed to allocate one.
  ~State() { EVP_MD_CTX_free(context); }
};

// When this throws, the state_ member is already built, so its destructor still frees the context.
Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr ||
      EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

// Defined here and not in the header because unique_ptr needs the complete State to destroy it. A
// moved-from hash has no state left and must not be fed or finished before another is assigned to
// it.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  update(bytes.data(), bytes.size());
}

void Sha256::update(const void* data, size_t size) {
  // An empty view may carry a null pointer; it adds nothing to the digest, so it is not passed on.
  if (size == 0) return;
  EVP_DigestUpdate(state_->context, data, size);
}

std::string Sha256::finish_hex() {
  // The buffer fits OpenSSL's largest digest; SHA-256 fills 32 bytes, and length limits the text
  // to those.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest, &length);
  return to_lower_hex(digest, length);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish_hex();
}

// Memory use stays at one 1 MiB buffer whatever the file's size. An empty file gives the digest of
// no bytes, while a folder opens but fails on the first read and gives nothing.
std::optional<std::string> sha256_file_hex(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Sha256 hash;
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any data arrived, so the same read is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    hash.update(buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  return hash.finish_hex();
}

// OpenSSL's decoder: libsodium's runs in constant time, which public catalogue text does not need,
// and is several times slower on it. OpenSSL's is lenient (surrounding white space, non-zero
// unused bits), so only a text that encoding its bytes gives back exactly is accepted.
std::optional<std::string> base64_decode_strict(std::string_view text) {
  // OpenSSL takes the length as an int, so larger texts are refused before the cast. Empty text
  // passes and decodes to empty bytes.
  if (text.size() % 4 != 0 || text.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (decoded < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "QUI=" reports 3, and taking off 1 leaves "AB".
  const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  bytes.resize(static_cast<size_t>(decoded) - padding);
  // EVP_EncodeBlock also writes a terminating zero, which lands on the string's own terminator.
  std::string encoded(text.size(), '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  // "QUJ=" decodes to "AB" as well, but that encodes to "QUI=", so the text is refused for its
  // non-zero unused bits.
  if (static_cast<size_t>(length) != text.size() || encoded != text) return std::nullopt;
  return bytes;
}

std::string base64_encode(std::string_view bytes) {
  ensure_sodium();
  // The macro's length includes the terminating zero: 3 bytes need 4 characters and a capacity of
  // 5.
  const size_t capacity = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(capacity, '\0');
  sodium_bin2base64(text.data(), capacity, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(capacity - 1);  // the terminating zero
  return text;
}

bool ed25519_verify_detached(std::string_view message, std::string_view signature,
                             const Ed25519PublicKey& key) {
  ensure_sodium();
  // libsodium receives no signature length and reads 64 bytes, so the size must be settled first.
  if (signature.size() != kEd25519SignatureBytes) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

bool ed25519_valid_public_key(const Ed25519PublicKey& key) {
  ensure_sodium();
  return crypto_core_ed25519_is_valid_point(key.data()) == 1;
}

namespace {

constexpr std::string_view kPemBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kPemEnd = "-----END PUBLIC KEY-----";
// DER is distinguished: an Ed25519 SubjectPublicKeyInfo without parameters has exactly this
// prefix (SEQUENCE, SEQUENCE { OID 1.3.101.112 }, BIT STRING of 33 bytes with 0 unused bits).
constexpr unsigned char kEd25519SpkiPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};

bool is_pem_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim_pem_space(std::string_view text) {
  while (!text.empty() && is_pem_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_pem_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Ed25519PublicKey> ed25519_public_key_from_pem(std::string_view pem) {
  std::string_view document = trim_pem_space(pem);
  if (!document.starts_with(kPemBegin) || !document.ends_with(kPemEnd)) return std::nullopt;
  document.remove_prefix(kPemBegin.size());
  document.remove_suffix(kPemEnd.size());
  // Each label stands on its own line (blanks and tabs may end a line).
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto first = std::find_if_not(document.begin(), document.end(), blank);
  const auto last = std::find_if_not(document.rbegin(), document.rend(), blank);
  // Once first has found a character that is not blank, the backward search must find one too, so
  // reading *last is valid.
  if (first == document.end() || (*first != '\n' && *first != '\r') ||
      (*last != '\n' && *last != '\r')) {
    return std::nullopt;
  }
  std::string body;
  // Line breaks and blanks are dropped here because the decoder refuses them.
  for (char c : document) {
    if (!is_pem_space(c)) body.push_back(c);
  }
  const auto der = base64_decode_strict(body);
  // The prefix is 12 bytes and the key 32, so 44 are required; this also keeps the comparison and
  // the copy below within the buffer.
  if (!der || der->size() != sizeof(kEd25519SpkiPrefix) + 32) return std::nullopt;
  if (std::memcmp(der->data(), kEd25519SpkiPrefix, sizeof(kEd25519SpkiPrefix)) != 0) {
    return std::nullopt;
  }
  Ed25519PublicKey key;
  std::memcpy(key.data(), der->data() + sizeof(kEd25519SpkiPrefix), key.size());
  if (!ed25519_valid_public_key(key)) return std::nullopt;
  return key;
}

std::string ed25519_public_key_to_pem(const Ed25519PublicKey& key) {
  std::string der(reinterpret_cast<const char*>(kEd25519SpkiPrefix), sizeof(kEd25519SpkiPrefix));
  der.append(reinterpret_cast<const char*>(key.data()), key.size());
  // The 44 DER bytes become 60 base64 characters, which fit on one line.
  return std::string(kPemBegin) + "\n" + base64_encode(der) + "\n" + std::string(kPemEnd) + "\n";
}

void random_bytes(void* buffer, size_t size) {
  ensure_sodium();
  randombytes_buf(buffer, size);
}

// The string holds raw bytes and may contain zeros, so its size, not a terminator, marks the end.
std::string random_bytes(size_t size) {
  std::string bytes(size, '\0');
  random_bytes(bytes.data(), size);
  return bytes;
}

}  // namespace tumblora
