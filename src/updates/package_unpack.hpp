// Unpacking an update package: a gzip-compressed tar of the whole application folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tumblora {

// Upper bound of the bytes a package may unpack to, all its files together (2 GiB).
inline constexpr uint64_t kUnpackedSizeLimit = 2ull * 1024 * 1024 * 1024;

// Unpacks the package held in memory into `destination`, which must not exist yet. Only regular
// files and folders are accepted: a link, a device, an absolute path or a ".." component refuses
// the whole package. Files keep only their execute bits (0755 or 0644); folders are 0755. The
// files' sizes together may not exceed `limit`: a file announcing more than is left is refused
// before any of its bytes is written, and a sparse file (whose holes would unpack to more than it
// carries) is refused outright. Throws std::runtime_error with the reason; what was unpacked so far
// stays for the caller to remove.
void unpack_package(std::string_view package, const std::filesystem::path& destination,
                    uint64_t limit = kUnpackedSizeLimit);

}  // namespace tumblora
