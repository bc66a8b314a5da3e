#include "designs/unreadable_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/json_store.hpp"

namespace tumblora {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxKeptCopies = 100;

std::string errno_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

fs::path kept_name(const fs::path& file, int number) {
  fs::path name = file;
  name += number == 1 ? ".bad" : ".bad." + std::to_string(number);
  return name;
}

// Writes a new file (never replacing one); returns 0 or the errno of the failed step.
int write_new_file(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return error;
    }
    written += static_cast<size_t>(n);
  }
  const int error = ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 || error != 0) {
    ::unlink(path.c_str());
    return error != 0 ? error : EIO;
  }
  return 0;
}

}  // namespace

std::optional<std::string> keep_unreadable_file(const fs::path& file) {
  std::error_code status_error;
  const auto status = fs::symlink_status(file, status_error);
  if (status.type() == fs::file_type::not_found) return std::nullopt;

  // A second name for the same file costs nothing and needs no read access; where the file system
  // has no hard links, the bytes are copied instead.
  std::optional<std::string> bytes;
  for (int number = 1; number <= kMaxKeptCopies; ++number) {
    const fs::path copy = kept_name(file, number);
    if (::link(file.c_str(), copy.c_str()) == 0) return std::nullopt;
    int error = errno;
    if (error == ENOENT) return std::nullopt;
    if (error != EEXIST) {
      if (!bytes) bytes = read_file_bytes(file);
      if (!bytes) return errno_text(error);
      error = write_new_file(copy, *bytes);
      if (error == 0) return std::nullopt;
      if (error != EEXIST) return errno_text(error);
    }
  }
  return errno_text(EEXIST);
}

}  // namespace tumblora
