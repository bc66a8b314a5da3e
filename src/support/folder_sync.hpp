// Flushing a folder's entries to the disk, so that a file renamed into it stays renamed after a
// power cut.
#pragma once

#include <filesystem>

namespace tumblora {

// 0 once the folder's entries are on the disk, else the errno code. A file system that cannot
// flush folders (EINVAL) counts as done.
int sync_folder(const std::filesystem::path& folder);

}  // namespace tumblora
