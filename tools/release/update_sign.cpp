// tumblora-sign: makes update signing keys and signs release packages, in minisign's file formats
// (an unencrypted secret key as `minisign -G -W` writes it works too; a password-protected one
// does not).
//
//   tumblora-sign generate <secret key file> <public key file> [--seed <64 hex digits>]
//   tumblora-sign public-key <secret key file>
//   tumblora-sign sign <secret key file> <file> <trusted comment>      writes <file>.minisig
//   tumblora-sign verify <public key setting> <file> <signature file>
//   tumblora-sign manifest <version> <package address> <signature file> <notes>
//
// `manifest` prints the release manifest the update server answers: {"notes", "pubDate",
// "signature" (base64 of the signature file), "url", "version"}.
// `generate` and `public-key` print the public key as the update public key build setting takes it
// (base64 of the public-key file). A seed makes the same key every time: for tests only.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/crypto.hpp"
#include "support/json.hpp"
#include "updates/minisign.hpp"

namespace {

using tumblora::base64_decode_strict;
using tumblora::base64_encode;

constexpr size_t kSaltBytes = 32;
constexpr size_t kKeyIdBytes = 8;
constexpr size_t kChecksumBytes = 32;
// "Ed", KDF algorithm (zero: not encrypted), "B2", salt, two limits, key id, secret key, checksum.
constexpr size_t kSecretKeyBytes =
    2 + 2 + 2 + kSaltBytes + 8 + 8 + kKeyIdBytes + crypto_sign_SECRETKEYBYTES + kChecksumBytes;

struct SecretKey {
  std::array<unsigned char, kKeyIdBytes> key_id{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};

  std::string public_bytes() const {  // the last 32 bytes of libsodium's secret key
    return std::string(reinterpret_cast<const char*>(secret.data()) + 32, 32);
  }
};

[[noreturn]] void fail(const std::string& text) {
  throw std::runtime_error(text);
}

std::string bytes(const unsigned char* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) fail("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Creates the file (never replacing one) with the given mode.
void write_new_file(const std::string& path, const std::string& text, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) fail("cannot create " + path + ": " + std::strerror(errno));
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !written) fail("cannot write " + path);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file.flush()) fail("cannot write " + path);
}

std::string checksum(const SecretKey& key) {
  std::string input = "Ed" + bytes(key.key_id.data(), key.key_id.size()) +
                      bytes(key.secret.data(), key.secret.size());
  unsigned char digest[kChecksumBytes];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(input.data()),
                     input.size(), nullptr, 0);
  return bytes(digest, sizeof digest);
}

std::string hex_id(const SecretKey& key) {
  char text[2 * kKeyIdBytes + 1];
  // minisign shows the id as a little-endian number.
  for (size_t i = 0; i < kKeyIdBytes; ++i) {
    std::snprintf(text + 2 * i, 3, "%02X", key.key_id[kKeyIdBytes - 1 - i]);
  }
  return text;
}

std::string public_key_file(const SecretKey& key) {
  const std::string line = "Ed" + bytes(key.key_id.data(), key.key_id.size()) + key.public_bytes();
  return "untrusted comment: minisign public key " + hex_id(key) + "\n" + base64_encode(line) +
         "\n";
}

std::string secret_key_file(const SecretKey& key) {
  std::string line = "Ed";
  line.append(2, '\0');  // not encrypted
  line += "B2";
  line.append(kSaltBytes + 16, '\0');
  line += bytes(key.key_id.data(), key.key_id.size());
  line += bytes(key.secret.data(), key.secret.size());
  line += checksum(key);
  return "untrusted comment: minisign encrypted secret key\n" + base64_encode(line) + "\n";
}

SecretKey read_secret_key(const std::string& path) {
  const std::string text = read_file(path);
  const size_t first_end = text.find('\n');
  if (!text.starts_with("untrusted comment:") || first_end == std::string::npos) {
    fail(path + " is not a minisign secret key file");
  }
  std::string line = text.substr(first_end + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const auto decoded = base64_decode_strict(line);
  if (!decoded || decoded->size() != kSecretKeyBytes || decoded->substr(0, 2) != "Ed" ||
      decoded->substr(4, 2) != "B2") {
    fail(path + " is not a minisign secret key file");
  }
  if (decoded->substr(2, 2) != std::string(2, '\0')) {
    fail(path + " is encrypted; use a key without a password (minisign -G -W)");
  }
  SecretKey key;
  size_t at = 6 + kSaltBytes + 16;
  std::memcpy(key.key_id.data(), decoded->data() + at, kKeyIdBytes);
  at += kKeyIdBytes;
  std::memcpy(key.secret.data(), decoded->data() + at, key.secret.size());
  at += key.secret.size();
  // minisign writes an unencrypted key's checksum as zeros (and checks it only after decrypting):
  // zeros are taken as minisign takes them, any other value must be the key's checksum.
  const std::string stored = decoded->substr(at);
  if (stored != std::string(kChecksumBytes, '\0') && stored != checksum(key)) {
    fail(path + ": the key's checksum does not match");
  }
  return key;
}

std::array<unsigned char, 32> parse_seed(const std::string& hex) {
  std::array<unsigned char, 32> seed{};
  size_t length = 0;
  if (hex.size() != 64 ||
      sodium_hex2bin(seed.data(), seed.size(), hex.data(), hex.size(), nullptr, &length, nullptr) !=
          0 ||
      length != seed.size()) {
    fail("the seed must be 64 hexadecimal digits");
  }
  return seed;
}

int generate(const std::vector<std::string>& args) {
  if (args.size() != 2 && !(args.size() == 4 && args[2] == "--seed")) {
    fail("usage: tumblora-sign generate <secret key file> <public key file> [--seed <hex>]");
  }
  SecretKey key;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  if (args.size() == 4) {
    const auto seed = parse_seed(args[3]);
    crypto_sign_seed_keypair(public_key.data(), key.secret.data(), seed.data());
    unsigned char id[crypto_generichash_BYTES_MIN];
    crypto_generichash(id, sizeof id, seed.data(), seed.size(), nullptr, 0);
    std::memcpy(key.key_id.data(), id, kKeyIdBytes);
  } else {
    crypto_sign_keypair(public_key.data(), key.secret.data());
    randombytes_buf(key.key_id.data(), key.key_id.size());
  }
  write_new_file(args[0], secret_key_file(key), 0600);
  write_new_file(args[1], public_key_file(key), 0644);
  std::cout << base64_encode(public_key_file(key)) << "\n";
  return 0;
}

int print_public_key(const std::vector<std::string>& args) {
  if (args.size() != 1) fail("usage: tumblora-sign public-key <secret key file>");
  std::cout << base64_encode(public_key_file(read_secret_key(args[0]))) << "\n";
  return 0;
}

int sign(const std::vector<std::string>& args) {
  if (args.size() != 3)
    fail("usage: tumblora-sign sign <secret key file> <file> <trusted comment>");
  const SecretKey key = read_secret_key(args[0]);
  const std::string& comment = args[2];
  if (comment.find_first_of("\r\n") != std::string::npos) {
    fail("the trusted comment must be one line");
  }
  const std::string message = read_file(args[1]);
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size(), nullptr, 0);
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, digest, sizeof digest, key.secret.data());
  const std::string signed_comment = bytes(signature, sizeof signature) + comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr,
                       reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), key.secret.data());
  const std::string line =
      "ED" + bytes(key.key_id.data(), key.key_id.size()) + bytes(signature, sizeof signature);
  write_file(args[1] + ".minisig", "untrusted comment: signature from tumblora-sign secret key\n" +
                                       base64_encode(line) + "\ntrusted comment: " + comment +
                                       "\n" + base64_encode(bytes(global, sizeof global)) + "\n");
  return 0;
}

int verify(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    fail("usage: tumblora-sign verify <public key setting> <file> <signature file>");
  }
  const auto key = tumblora::parse_minisign_public_key(args[0]);
  if (!key.key) fail(key.error);
  std::string comment;
  const auto error = tumblora::verify_minisign(
      read_file(args[1]), base64_encode(read_file(args[2])), *key.key, &comment);
  if (error) fail(*error);
  std::cout << "trusted comment: " << comment << "\n";
  return 0;
}

int manifest(const std::vector<std::string>& args) {
  if (args.size() != 4) {
    fail("usage: tumblora-sign manifest <version> <package address> <signature file> <notes>");
  }
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const tumblora::Json document{{"notes", args[3]},
                                {"pubDate", date},
                                {"signature", base64_encode(read_file(args[2]))},
                                {"url", args[1]},
                                {"version", args[0]}};
  std::cout << tumblora::dump_compact(document) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (sodium_init() < 0) fail("libsodium could not be initialised");
    if (argc < 2) fail("usage: tumblora-sign generate|public-key|sign|verify|manifest …");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "generate") return generate(args);
    if (command == "public-key") return print_public_key(args);
    if (command == "sign") return sign(args);
    if (command == "verify") return verify(args);
    if (command == "manifest") return manifest(args);
    fail("unknown command: " + command);
  } catch (const std::exception& e) {
    std::cerr << "tumblora-sign: " << e.what() << "\n";
    return 1;
  }
}
