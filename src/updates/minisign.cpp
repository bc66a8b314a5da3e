/*
 * Parses base64-wrapped minisign keys and signatures and checks them with Ed25519. Both verify
 * functions take the same path: decode the outer base64, let read_signature_file check the four
 * lines and the key id, then let check_comment verify the global signature. verify_minisign checks
 * the message's own signature before the comment; the other function needs no message. Failures
 * come back as text, and the caller's comment string is written only after every check has passed.
 */
#include "updates/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <variant>
#include <vector>

namespace tumblora {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Algorithm, key id and key: 42 bytes once decoded. The fixed offsets 2 and 10 used below rest on
// this layout.
constexpr size_t kKeyLineBytes = 2 + 8 + 32;
constexpr size_t kSignatureLineBytes = 2 + 8 + kEd25519SignatureBytes;

// Lines split at "\n", each without a trailing "\r"; one empty last line (a final line end) is
// dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  // Views into `text`, so the text must outlive the result. "a\r\nb\n" gives "a" and "b", while
  // "a\n\n" gives "a" and an empty line, because one empty line at most is dropped; the exact line
  // counts the callers demand depend on that.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    // Without a further "\n", `end` is npos and the length is huge; substr cuts it to what is
    // left.
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string_view bytes_view(const unsigned char* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

// Two layers of base64 are undone: the outer one around the whole file, then the one of its second
// line. The text of the untrusted comment is not used beyond its prefix.
ParsedPublicKey parse_minisign_public_key(std::string_view encoded) {
  const auto file = base64_decode_strict(encoded);
  if (!file) return {std::nullopt, "the public key is not valid base64"};
  const auto lines = split_lines(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return {std::nullopt, "the public key is not a minisign public-key file"};
  }
  const auto key_line = base64_decode_strict(lines[1]);
  if (!key_line || key_line->size() != kKeyLineBytes) {
    return {std::nullopt, "the public key line is malformed"};
  }
  // A key carries "Ed" even when its signatures are of the "ED" kind, so only this spelling is
  // accepted here.
  if (key_line->substr(0, 2) != "Ed") {
    return {std::nullopt, "the public key's algorithm is not Ed25519"};
  }
  MinisignPublicKey key;
  std::copy_n(key_line->data() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(key_line->data() + 10, key.key.size(), key.key.begin());
  return {key, {}};
}

namespace {

// `comment` is a view into the decoded file, while the two signatures are owned copies. The
// decoded file must therefore stay alive as long as this object is used.
struct SignatureFile {
  std::string signature_line;  // algorithm, key id, signature
  std::string_view comment;    // the trusted comment, without its prefix
  std::string global_signature;
};

// Checks form only: line count, prefixes, decoded lengths, algorithm and key id. No signature is
// verified here, so a SignatureFile proves nothing until the callers have run their checks.
std::variant<SignatureFile, std::string> read_signature_file(const std::string& file,
                                                             const MinisignPublicKey& key) {
  const auto lines = split_lines(file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return std::string("the signature is not a minisign signature file");
  }
  const auto signature_line = base64_decode_strict(lines[1]);
  if (!signature_line || signature_line->size() != kSignatureLineBytes) {
    return std::string("the signature line is malformed");
  }
  const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return std::string("the signature's algorithm is not supported");
  }
  // The key id is just a label in the file; comparing it gives a clearer message for the wrong
  // key, and the signature check still decides.
  if (!std::equal(key.key_id.begin(), key.key_id.end(),
                  reinterpret_cast<const unsigned char*>(signature_line->data() + 2))) {
    return std::string("the signature was made with a different key");
  }
  const auto global_signature = base64_decode_strict(lines[3]);
  if (!global_signature || global_signature->size() != kEd25519SignatureBytes) {
    return std::string("the trusted comment's signature line is malformed");
  }
  return SignatureFile{*signature_line, lines[2].substr(kTrustedPrefix.size()), *global_signature};
}

std::optional<std::string> check_comment(const SignatureFile& parsed,
                                         const MinisignPublicKey& key) {
  // The global signature covers the raw signature bytes followed by the comment without its
  // prefix. Skipping 10 bytes leaves out the algorithm and the key id. This ties the comment to
  // one signature, so it cannot be moved to another.
  std::string signed_comment = parsed.signature_line.substr(10);
  signed_comment.append(parsed.comment);
  if (!ed25519_verify_detached(signed_comment, parsed.global_signature, key.key)) {
    return "the trusted comment's signature does not match";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> verify_minisign(std::string_view message,
                                           std::string_view encoded_signature,
                                           const MinisignPublicKey& key,
                                           std::string* trusted_comment) {
  const auto file = base64_decode_strict(encoded_signature);
  if (!file) return "the signature is not valid base64";
  // `file` has to stay in scope until the end, since the parsed comment points into it.
  auto read = read_signature_file(*file, key);
  if (auto* error = std::get_if<std::string>(&read)) return *error;
  const auto& parsed = std::get<SignatureFile>(read);
  const std::string_view algorithm = std::string_view(parsed.signature_line).substr(0, 2);
  const std::string_view signature = std::string_view(parsed.signature_line).substr(10);

  bool valid = false;
  if (algorithm == "ED") {
    // A repeated call returns 1, which is not an error; only a negative result is.
    if (sodium_init() < 0) return "libsodium could not be initialised";
    // The maximum size is 64 bytes, the BLAKE2b-512 digest that "ED" signs. The call passes no
    // hashing key.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    valid = ed25519_verify_detached(bytes_view(digest, sizeof digest), signature, key.key);
  } else {
    valid = ed25519_verify_detached(message, signature, key.key);
  }
  if (!valid) return "the signature does not match the update package";
  if (auto error = check_comment(parsed, key)) return error;
  if (trusted_comment) *trusted_comment = std::string(parsed.comment);
  return std::nullopt;
}

std::optional<std::string> verify_minisign_comment(std::string_view encoded_signature,
                                                   const MinisignPublicKey& key,
                                                   std::string* trusted_comment) {
  const auto file = base64_decode_strict(encoded_signature);
  if (!file) return "the signature is not valid base64";
  auto read = read_signature_file(*file, key);
  if (auto* error = std::get_if<std::string>(&read)) return *error;
  const auto& parsed = std::get<SignatureFile>(read);
  if (auto error = check_comment(parsed, key)) return error;
  if (trusted_comment) *trusted_comment = std::string(parsed.comment);
  return std::nullopt;
}

// The first matching field wins. In "timestamp:5\tfile:a:b", the name "file" gives "a:b", since
// only the colon right after the name separates. A field "filename:x" does not match "file", and
// "file:" gives an empty string rather than nothing.
std::optional<std::string> trusted_comment_field(std::string_view comment, std::string_view name) {
  size_t start = 0;
  while (start <= comment.size()) {
    const size_t tab = comment.find('\t', start);
    const std::string_view field = comment.substr(start, tab - start);
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':') {
      return std::string(field.substr(name.size() + 1));
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return std::nullopt;
}

}  // namespace tumblora
