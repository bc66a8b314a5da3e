/*
 * Unpacks a tar package, gzip-compressed or plain, from memory into a new folder, accepting only
 * plain files and folders. The main loop takes each header, reduces its path to a relative one,
 * checks type and size against the remaining limit, then creates parents and streams the data to
 * disk. The first problem throws through refuse, leaving the files written so far in place, so the
 * caller has to remove the destination.
 */
#include "updates/package_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/file_descriptor.hpp"

namespace tumblora {

namespace fs = std::filesystem;

namespace {

// Never returns, so the code after a call may rely on the refused condition being false.
[[noreturn]] void refuse(const std::string& reason) {
  throw std::runtime_error("the update package cannot be unpacked: " + reason);
}

std::string system_error_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// The entry's path relative to the package root, or nothing for the root itself. "." and empty
// components are dropped; absolute paths and ".." refuse the package.
std::optional<fs::path> relative_entry_path(const char* name) {
  // "./a//b/" becomes "a/b", and "./" becomes nothing. A ".." is refused even where it would stay
  // inside, as in "a/../b".
  if (!name || !*name) refuse("an entry has no name");
  const std::string_view text(name);
  if (text.front() == '/') refuse("an entry has an absolute path: " + std::string(text));
  fs::path relative;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t slash = text.find('/', start);
    const std::string_view part = text.substr(start, slash - start);
    if (part == "..") refuse("an entry leads out of the package: " + std::string(text));
    if (!part.empty() && part != ".") relative /= std::string(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

// An existing folder is fine, since entries share parents and may repeat a folder. lstat does not
// follow links, so a symlink of that name is refused. The mkdir error is saved first because lstat
// may overwrite errno.
void make_folder(const fs::path& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return;
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
  refuse("cannot create " + path.string() + ": " + system_error_text(error));
}

// For "a/b/c" this makes "a", then "a/b", so packages without folder entries unpack too. The
// destination itself must already exist.
void make_parents(const fs::path& destination, const fs::path& relative) {
  fs::path folder = destination;
  for (const auto& part : relative.parent_path()) {
    folder /= part;
    make_folder(folder);
  }
}

// Writes the entry's data; it must arrive as one run from offset 0 of exactly `size` bytes, so no
// hole can make the file larger than what the package carries.
void write_file(archive* reader, const fs::path& path, mode_t mode, la_int64_t size) {
  // O_EXCL makes a second entry with the same path fail instead of overwriting the first.
  FileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (file.get() < 0) refuse("cannot create " + path.string() + ": " + system_error_text(errno));
  const void* block = nullptr;
  size_t length = 0;
  la_int64_t offset = 0;
  la_int64_t written = 0;
  while (true) {
    const int status = archive_read_data_block(reader, &block, &length, &offset);
    if (status == ARCHIVE_EOF) break;
    // libarchive's warnings count as failures too, not just its fatal errors.
    if (status != ARCHIVE_OK)
      refuse(archive_error_string(reader) ? archive_error_string(reader) : "damaged data");
    if (offset != written) refuse("an entry is a sparse file: " + path.filename().string());
    // `written` never exceeds `size`, so the difference is not negative and the cast keeps its
    // value. With size 10 and 8 written, a block of 3 is refused before any of it reaches the
    // disk.
    if (static_cast<uint64_t>(length) > static_cast<uint64_t>(size - written)) {
      refuse("an entry holds more than its announced size: " + path.filename().string());
    }
    const char* data = static_cast<const char*>(block);
    size_t left = length;
    // write may take only part of the block, or be interrupted by a signal before taking any.
    while (left > 0) {
      const ssize_t count = ::write(file.get(), data, left);
      if (count < 0) {
        if (errno == EINTR) continue;
        refuse("cannot write " + path.string() + ": " + system_error_text(errno));
      }
      data += count;
      left -= static_cast<size_t>(count);
    }
    written = offset + static_cast<la_int64_t>(length);
  }
  if (written != size) refuse("an entry is shorter than its announced size: " + path.string());
  // The umask may have cleared bits of the mode given to open; fchmod sets them exactly. The
  // result of close is checked because some file systems report a write error only then.
  if (::fchmod(file.get(), mode) != 0 || file.close() != 0) {
    refuse("cannot write " + path.string() + ": " + system_error_text(errno));
  }
}

}  // namespace

void unpack_package(std::string_view package, const fs::path& destination, uint64_t limit) {
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                archive_read_free);
  if (!reader) refuse("out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // The archive is read straight from `package`, which must stay valid until the loop ends.
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    refuse(archive_error_string(reader.get()) ? archive_error_string(reader.get())
                                              : "not a tar archive");
  }
  // The destination must not exist yet, and its parent must. Starting from an empty folder means
  // that nothing found there later can come from elsewhere than this package.
  if (::mkdir(destination.c_str(), 0755) != 0) {
    refuse("cannot create " + destination.string() + ": " + system_error_text(errno));
  }
  archive_entry* entry = nullptr;
  size_t entries = 0;
  uint64_t unpacked = 0;
  while (true) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      refuse(archive_error_string(reader.get()) ? archive_error_string(reader.get())
                                                : "damaged archive");
    }
    ++entries;
    const char* name = archive_entry_pathname(entry);
    const auto relative = relative_entry_path(name);
    // Tested before the type, because a hard link in a tar can appear as a regular file.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
      refuse("an entry is a link: " + std::string(name));
    }
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      if (!relative) continue;
      make_parents(destination, *relative);
      make_folder(destination / *relative);
    } else if (type == AE_IFREG) {
      if (!relative) refuse("a file entry names the package root");
      if (archive_entry_sparse_count(entry) > 0)
        refuse("an entry is a sparse file: " + std::string(name));
      const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
      if (size < 0) refuse("an entry has no size: " + std::string(name));
      // `unpacked` never passes `limit`, so the subtraction cannot wrap, whereas a sum could. With
      // a limit of 100 and 70 used, an entry of 40 is refused before its file is created.
      if (static_cast<uint64_t>(size) > limit - unpacked) {
        refuse("the package unpacks to more than " + std::to_string(limit) + " bytes");
      }
      unpacked += static_cast<uint64_t>(size);
      make_parents(destination, *relative);
      // Only the execute bits matter: 0700 becomes 0755 and 0600 becomes 0644. Set-user-id and
      // similar bits are dropped.
      const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
      write_file(reader.get(), destination / *relative, mode, size);
    } else {
      refuse("an entry is neither a file nor a folder: " + std::string(name));
    }
  }
  // Entries for the root count as well, so a package holding just "./" passes here and yields an
  // empty folder.
  if (entries == 0) refuse("the package is empty");
}

}  // namespace tumblora
