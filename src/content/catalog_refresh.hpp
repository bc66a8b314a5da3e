// The catalogue refresh: fetches the signed catalogue, verifies it, refuses an older release,
// stores it and makes it current, then fetches the preview and preset images not yet held. Every
// outcome lands in the library state and is published.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "content/content.hpp"
#include "content/content_fetch.hpp"

namespace tumblora {

inline constexpr std::string_view kCatalogRollbackRejected = "Catalog rollback rejected";
inline constexpr std::string_view kCatalogNotJson = "Catalog is not valid JSON";
inline constexpr std::chrono::milliseconds kCatalogTimeout{15'000};
inline constexpr uint64_t kCatalogBodyLimit = 2'097'152;
inline constexpr std::chrono::milliseconds kImageTimeout{15'000};

// Blocks for the whole refresh (network and files): run it on a thread of its own, never on the
// blocking pool. Refreshes of one library never overlap: one that starts while another runs
// waits for it and then runs in turn. Returns at once for an unconfigured library.
void refresh_catalog(Content& content, const ContentFetcher& fetcher);

}  // namespace tumblora
