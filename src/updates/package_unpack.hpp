// Unpacking an update package: a gzip-compressed tar of the whole application folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace tumblora {

// Unpacks the package held in memory into `destination`, which must not exist yet. Only regular
// files and folders are accepted: a link, a device, an absolute path or a ".." component refuses
// the whole package. Files keep only their execute bits (0755 or 0644); folders are 0755. Throws
// std::runtime_error with the reason; what was unpacked so far stays for the caller to remove.
void unpack_package(std::string_view package, const std::filesystem::path& destination);

}  // namespace tumblora
