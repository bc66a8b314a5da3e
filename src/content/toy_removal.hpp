// Removing an installed toy and cancelling a running download.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "content/content.hpp"

namespace tumblora {

inline constexpr std::string_view kToyStillDownloading = "This toy is still downloading.";
inline constexpr std::string_view kToyNotDownloaded = "This toy isn't downloaded.";

// Ends the toy's install record, deletes its model file unless another installed toy or a running
// download uses it, rewrites the install index and publishes the library. Nothing on success, or
// one of the two refusals above, which change nothing. Images are kept.
std::optional<std::string> remove_toy(Content& content, const std::string& id);

// Asks the toy's running download, if there is one, to stop.
void cancel_download(Content& content, const std::string& id);

}  // namespace tumblora
