// The release description the update server answers: {"version", "url", "signature", "notes",
// "pubDate"}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tumblora {

// Upper bound of a manifest's size in bytes.
inline constexpr uint64_t kUpdateManifestLimit = 1'048'576;

struct UpdateRelease {
  std::string version;    // a semantic version
  std::string url;        // the package's https address
  std::string signature;  // base64 of the package's minisign signature file
  std::string notes;
  std::string pub_date;
};

struct ParsedManifest {
  std::optional<UpdateRelease> release;
  std::string error;
};

// "version", "url" (an https address) and "signature" are required texts; "notes" and "pubDate"
// are optional texts.
ParsedManifest parse_update_manifest(std::string_view body);

}  // namespace tumblora
