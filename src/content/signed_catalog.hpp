// The signed catalogue of downloadable toys: the envelope's signature, the catalogue's rules, the
// toy manifests and their file descriptors, and whether this application can run a toy. Pure
// functions of their input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/version.hpp"
#include "support/crypto.hpp"
#include "support/json.hpp"

namespace tumblora {

struct Content;

inline constexpr size_t kSignedPayloadLimit = 2'097'152;  // base64 characters of "payload"
inline constexpr size_t kCatalogToyLimit = 128;           // toys examined per catalogue
inline constexpr uint64_t kModelByteLimit = 33'554'432;
inline constexpr uint64_t kImageByteLimit = 1'048'576;
inline constexpr size_t kPresetLimit = 16;

inline constexpr std::string_view kMalformedSignedCatalog = "Malformed signed catalog";
inline constexpr std::string_view kCatalogSignatureFailed = "Catalog signature verification failed";
inline constexpr std::string_view kUnsupportedCatalogFormat = "Unsupported catalog format";

// A document that passed its checks, or the text of the check that refused it.
struct CheckedDocument {
  std::optional<Json> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

// The decoded, signature-checked payload of a {"payload", "signature"} envelope, parsed as JSON.
CheckedDocument verify_signed_catalog(const Json& envelope, const Ed25519PublicKey& key);

// The accepted catalogue: schemaVersion 2, release >= 1, and "toys" cut to the first 128 elements
// of which only valid manifests with ids neither reserved nor seen before are kept.
CheckedDocument parse_catalog(const Json& envelope, const Ed25519PublicKey& key);

// The same rules for a payload already verified: false (leaving it as it was) when it is not a
// current catalogue, else true with its "toys" cut to the kept manifests.
bool accept_catalog(Json& catalog);

bool validate_manifest(const Json& toy);

// A {"sha256", "path", "bytes"} descriptor of a file with the given extension and size limit.
bool check_content_file(const Json& descriptor, std::string_view extension, uint64_t limit);

// Whether the behaviour is one the engine has and the application is at least the toy's "minApp".
bool toy_supported(const Version& app_version, const Json& toy);
bool toy_supported(const Content& content, const Json& toy);

// "files"."model", "files"."preview" (null when missing), then the presets by ascending key.
std::vector<Json> toy_files(const Json& toy);

// The number of Unicode scalar values in UTF-8 text.
size_t count_characters(std::string_view text);

}  // namespace tumblora
