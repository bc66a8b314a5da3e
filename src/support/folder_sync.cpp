/*
 * Opens a folder and flushes it with fsync.
 */
#include "support/folder_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_descriptor.hpp"

namespace tumblora {

int sync_folder(const std::filesystem::path& folder) {
  // An empty path stands for the current folder.
  FileDescriptor dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return errno;
  // errno is copied into the result before dir's destructor closes the descriptor.
  if (::fsync(dir.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace tumblora
