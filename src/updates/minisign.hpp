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
// signature line. Nothing when every check holds, else the text of the failed check. On success
// `trusted_comment`, when given, receives the verified trusted comment.
std::optional<std::string> verify_minisign(std::string_view message,
                                           std::string_view encoded_signature,
                                           const MinisignPublicKey& key,
                                           std::string* trusted_comment = nullptr);

// Checks only the trusted comment's signature (it does not cover the signed file, so it can be
// checked before the file is fetched). Nothing when it holds, else the text of the failed check.
std::optional<std::string> verify_minisign_comment(std::string_view encoded_signature,
                                                   const MinisignPublicKey& key,
                                                   std::string* trusted_comment);

// The value of "name:" among the comment's tab-separated "name:value" fields, or nothing.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name);

}  // namespace tumblora
