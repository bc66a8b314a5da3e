// The binding of a release to its signature: the signed trusted comment names the release's version
// and package file, so a package signed for one version cannot be offered as another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updates/update_manifest.hpp"

namespace tumblora {

// The last segment of the address's path, without query or fragment.
std::string package_file_name(std::string_view url);

// Nothing when the verified trusted comment's "version:" and "file:" fields name the release's
// version and the file of its address, else the text of the failed check.
std::optional<std::string> release_binding_failure(const UpdateRelease& release,
                                                   std::string_view comment);

}  // namespace tumblora
