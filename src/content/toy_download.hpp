// Downloading one toy of the verified catalogue: the refusals, the running download the page can
// watch and cancel, the files fetched, checked and moved into place under their digest names, and
// the install record. The caller registers the returned definition with the engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "content/content.hpp"
#include "content/content_fetch.hpp"
#include "support/json.hpp"

namespace tumblora {

inline constexpr std::string_view kAlreadyDownloading = "This toy is already downloading.";
inline constexpr std::string_view kNotInCatalog = "Toy is not in the verified catalog";
inline constexpr std::string_view kNeedsNewerApp = "This toy needs a newer version of Tumblora.";
inline constexpr std::string_view kCacheLimitReached = "Content cache reached its 512 MB limit";
inline constexpr std::string_view kExceedsDeclaredSize =
    "Downloaded file exceeds its declared size";
inline constexpr std::string_view kDownloadCancelled = "Download cancelled";

inline constexpr uint64_t kContentCacheLimit = 536'870'912;

// The toy's definition for the engine, or the text of the failure.
struct DownloadResult {
  std::optional<Json> definition;
  std::string error;
  explicit operator bool() const { return definition.has_value(); }
};

// Blocks for the whole download (network, hashing, files): run it on a thread of its own, never
// on the blocking pool.
DownloadResult download_toy(Content& content, const ContentFetcher& fetcher, const std::string& id);

// Whether a failure text is one of the refusals made before any download starts, which are the
// program's own answers rather than a fault of the server or the connection.
bool download_refusal(std::string_view error);

}  // namespace tumblora
