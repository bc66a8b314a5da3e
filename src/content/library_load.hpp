// The start-up load of the toy library: clears leftover downloads, restores the cached catalogue
// and the install records that still verify, registers their images, rewrites the install index
// and publishes the library.
#pragma once

#include <optional>

#include "content/content.hpp"
#include "support/json.hpp"

namespace tumblora {

inline constexpr size_t kInstallRecordLimit = 128;  // records examined per start

// Runs once during set-up, before any download or library command. Never fails: every file
// fault counts as an absent file and every record that does not verify is dropped.
void load_content(Content& content);

// The manifest of a toy from a schema 1 catalogue ("category" becomes "subtitle", "model" and
// "preview" move under "files", the family is "balls", no presets), or nothing when that
// manifest is not valid.
std::optional<Json> migrate_v1_toy(const Json& old_toy);

}  // namespace tumblora
