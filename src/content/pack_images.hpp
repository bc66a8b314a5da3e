// The preview and preset images the page may show: the set of verified image files and the
// "pack:" references that name them, read back as data URLs on demand.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content/content.hpp"
#include "support/json.hpp"

namespace tumblora {

// Verifies the toys' preview and preset files in the content folder (again, also for names already
// known) and adds the names of those that pass to the verified-image set. Reads and hashes without
// the library lock.
void register_images(Content& content, const std::vector<Json>& toys);

// The same over several calls: descriptors whose content_file_key is already in `looked_at` are
// skipped, and the keys of those checked are added to it.
void register_images(Content& content, const std::vector<Json>& toys,
                     std::set<std::string>& looked_at);

// "data:image/png;base64," and the file's bytes in base64 when the name is in the verified-image
// set and the file can be read; nothing otherwise. No other file can be reached through a name.
std::optional<std::string> read_pack_image(const Content& content, const std::string& name);

}  // namespace tumblora
