// Minisign public keys and signatures: Ed25519 over the file itself (algorithm "Ed") or over its
// BLAKE2b-512 digest (algorithm "ED"), plus a second signature binding the trusted comment.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "support/crypto.hpp"

namespace tumblora {

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  Ed25519PublicKey key{};
};

// A key, or the text saying why there is none.
struct ParsedPublicKey {
  std::optional<MinisignPublicKey> key;
  std::string error;
};

// `encoded` is base64 of a public-key file: "untrusted comment: …", then the base64 key line.
ParsedPublicKey parse_minisign_public_key(std::string_view encoded);

// Checks a signature against the signed bytes. `encoded_signature` is base64 of a signature file:
// an untrusted comment line, the signature line, a "trusted comment: …" line and the global
// signature line. Nothing when every check holds, else the text of the failed check.
std::optional<std::string> verify_minisign(std::string_view message,
                                           std::string_view encoded_signature,
                                           const MinisignPublicKey& key);

}  // namespace tumblora
