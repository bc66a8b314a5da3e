#include "support/json_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "support/file_descriptor.hpp"
#include "support/folder_sync.hpp"

namespace tumblora {

namespace fs = std::filesystem;

fs::path temporary_path_for(const fs::path& target) {
  fs::path temporary = target;
  temporary.replace_extension("tmp");
  return temporary;
}

namespace {

std::string errno_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

// One lock per target path, so two saves of one file never share its temporary sibling.
std::shared_ptr<std::mutex> lock_for(const fs::path& target) {
  static std::mutex registry_lock;
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  const std::string key = fs::absolute(target).lexically_normal().string();
  std::lock_guard guard(registry_lock);
  auto& slot = registry[key];
  auto lock = slot.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    slot = lock;
  }
  return lock;
}

std::optional<std::string> write_all_and_sync(const fs::path& path, const std::string& text) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) return errno_text(errno);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(file.get(), text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_text(errno);
    }
    written += static_cast<size_t>(n);
  }
  // A special file that cannot be flushed (EINVAL) holds what was written.
  if (::fsync(file.get()) != 0 && errno != EINVAL) return errno_text(errno);
  if (file.close() != 0) return errno_text(errno);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> save_json_atomic(const fs::path& target, const Json& value) {
  return save_text_atomic(target, dump_compact(value));
}

std::optional<std::string> save_text_atomic(const fs::path& target, const std::string& text) {
  const fs::path temporary = temporary_path_for(target);
  const auto lock = lock_for(target);
  std::lock_guard guard(*lock);
  // A failed save leaves no temporary file behind, not even an empty one on a full disk.
  if (auto error = write_all_and_sync(temporary, text)) {
    ::unlink(temporary.c_str());
    return error;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return errno_text(error);
  }
  (void)sync_folder(target.parent_path());
  return std::nullopt;
}

std::optional<std::string> read_file_bytes(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  // Read straight into a string of the file's size: a large file is neither copied through a
  // buffer nor regrown. A file that changes meanwhile is still read to its end.
  struct stat info {};
  const size_t expected =
      ::fstat(file.get(), &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  std::string bytes(expected + 1, '\0');
  size_t length = 0;
  for (;;) {
    if (length == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(file.get(), bytes.data() + length, bytes.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  bytes.resize(length);
  return bytes;
}

std::optional<Json> read_json_file(const fs::path& path) {
  const auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return parse_json_limited(*bytes);
}

}  // namespace tumblora
