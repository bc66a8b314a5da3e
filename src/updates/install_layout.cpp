#include "updates/install_layout.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "context/semantic_version.hpp"
#include "support/crypto.hpp"
#include "updates/package_unpack.hpp"
#include "updates/program_version.hpp"

namespace tumblora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIncomingPrefix = ".incoming-";
constexpr std::string_view kLinkPrefix = ".current-";
// How long a new program may take to say its version.
constexpr std::chrono::milliseconds kVersionQueryLimit{10'000};

std::string random_suffix() {
  static constexpr char digits[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned char byte : random_bytes(8)) {
    suffix += digits[byte >> 4];
    suffix += digits[byte & 15];
  }
  return suffix;
}

bool executable_file(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The layout's lock (an flock on "<root>/.lock", shared with the install script), held for the
// object's life. Its descriptor is closed on exec, so a started program never inherits it.
class LayoutLock {
 public:
  enum class Wait { yes, no };
  LayoutLock(const InstallLayout& layout, Wait wait) {
    fd_ = ::open(layout.lock_file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    int result = 0;
    do {
      result = ::flock(fd_, LOCK_EX | (wait == Wait::no ? LOCK_NB : 0));
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
  }
  ~LayoutLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  LayoutLock(const LayoutLock&) = delete;
  LayoutLock& operator=(const LayoutLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// A marker's version: its first line, when that is a version.
std::optional<std::string> read_marker(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string line;
  std::getline(file, line);
  if (!parse_semantic_version(line)) return std::nullopt;
  return line;
}

// Writes the marker whole, through a sibling file and a rename.
void write_marker(const fs::path& path, std::string_view version) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << version << '\n';
    if (!file.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

// Only what "current" resolves to and what is running stay; when "current" cannot be resolved
// nothing is removed. Paths are compared in canonical form, so however a link is written (a
// trailing slash, "./", an absolute target) the version it leads to is recognised.
void remove_old_versions_or_throw(const InstallLayout& layout) {
  std::error_code error;
  const fs::path current = fs::canonical(layout.current_link(), error);
  if (error) return;
  const fs::path running = fs::canonical(layout.running_version, error);
  if (error) return;
  for (const auto& item : fs::directory_iterator(layout.versions(), error)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with(kIncomingPrefix)) {
      fs::remove_all(item.path(), error);
      continue;
    }
    if (!parse_semantic_version(name) || item.is_symlink(error) || !item.is_directory(error)) {
      continue;
    }
    const fs::path folder = fs::canonical(item.path(), error);
    if (error || folder == current || folder == running) continue;
    fs::remove_all(item.path(), error);
  }
  for (const auto& item : fs::directory_iterator(layout.root, error)) {
    if (item.path().filename().string().starts_with(kLinkPrefix)) fs::remove(item.path(), error);
  }
}

// Points "current" at "versions/<name>" with one rename.
void point_current_at(const InstallLayout& layout, const std::string& name) {
  const fs::path link = layout.root / (std::string(kLinkPrefix) + random_suffix());
  try {
    fs::create_symlink(fs::path("versions") / name, link);
    fs::rename(link, layout.current_link());
  } catch (...) {
    std::error_code ignored;
    fs::remove(link, ignored);
    throw;
  }
  sync_folder(layout.root);
}

// Whether "current" leads to the folder of `version`.
bool current_is(const InstallLayout& layout, const std::string& version) {
  std::error_code error;
  const fs::path current = fs::canonical(layout.current_link(), error);
  if (error) return false;
  const fs::path folder = fs::canonical(layout.versions() / version, error);
  return !error && folder == current;
}

void remember_failed(const InstallLayout& layout, const std::string& version) {
  write_marker(layout.failed_marker(), version);
  std::error_code ignored;
  fs::remove(layout.pending_marker(), ignored);
}

}  // namespace

std::optional<InstallLayout> install_layout_of(const fs::path& program) {
  const fs::path version_folder = program.parent_path();
  const fs::path versions = version_folder.parent_path();
  if (versions.filename() != "versions") return std::nullopt;
  InstallLayout layout{versions.parent_path(), std::string(kInstalledProgramName), version_folder};
  std::error_code error;
  if (!fs::is_symlink(layout.current_link(), error)) return std::nullopt;
  return layout;
}

std::optional<fs::path> started_program() {
  // Read once, at the first call during start-up: later the file may have been replaced or
  // removed (a reinstall of the same version), and its name then ends in " (deleted)".
  static const std::optional<fs::path> started_from = []() -> std::optional<fs::path> {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return program;
  }();
  return started_from;
}

std::optional<InstallLayout> running_install_layout() {
  const auto program = started_program();
  if (!program) return std::nullopt;
  return install_layout_of(*program);
}

fs::path install_version(const InstallLayout& layout, std::string_view version,
                         std::string_view package) {
  if (!parse_semantic_version(version)) {
    throw std::runtime_error("invalid version: " + std::string(version));
  }
  const fs::path target = layout.versions() / std::string(version);
  if (layout.running_version.lexically_normal() == target.lexically_normal()) {
    throw std::runtime_error("version " + std::string(version) + " is the one in use");
  }
  fs::create_directories(layout.versions());
  const LayoutLock lock(layout, LayoutLock::Wait::yes);
  if (!lock.held()) throw std::runtime_error("the install folder cannot be locked");
  if (current_is(layout, std::string(version))) {
    throw std::runtime_error("version " + std::string(version) + " is already the current one");
  }
  const fs::path incoming = layout.versions() / (std::string(kIncomingPrefix) + random_suffix());
  try {
    unpack_package(package, incoming);
    if (!executable_file(incoming / layout.program_name)) {
      throw std::runtime_error("the update package holds no program \"" + layout.program_name +
                               "\"");
    }
    fs::remove_all(target);
    fs::rename(incoming, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(incoming, ignored);
    throw;
  }
  sync_folder(layout.versions());
  // A program that says it is another version would be offered the same update again and again.
  try {
    const std::string reported =
        program_reported_version(layout.program_of(version), kVersionQueryLimit);
    if (reported != version) {
      throw std::runtime_error("the update package's program reports version " + reported +
                               ", not " + std::string(version));
    }
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(target, ignored);
    throw;
  }
  write_marker(layout.pending_marker(), version);
  sync_folder(layout.root);
  return layout.program_of(version);
}

void abandon_pending_version(const InstallLayout& layout) {
  try {
    const LayoutLock lock(layout, LayoutLock::Wait::yes);
    if (const auto pending = read_marker(layout.pending_marker())) {
      remember_failed(layout, *pending);
    }
  } catch (const std::exception&) {
    // The next start of this version finds the marker and remembers the failure then.
  }
}

void settle_running_version(const InstallLayout& layout,
                            const std::optional<std::string>& replaced_version) {
  try {
    const LayoutLock lock(layout, LayoutLock::Wait::yes);
    const auto pending = read_marker(layout.pending_marker());
    if (!pending) return;
    const std::string running = layout.running_version.lexically_normal().filename().string();
    if (*pending != running) {
      remember_failed(layout, *pending);
      return;
    }
    // A reinstall while this version started moved "current" elsewhere: that choice stands.
    if (replaced_version && current_is(layout, *replaced_version)) {
      point_current_at(layout, running);
      if (failed_version(layout) == running) fs::remove(layout.failed_marker());
    }
    fs::remove(layout.pending_marker());
    sync_folder(layout.root);
  } catch (const std::exception&) {
    // Left as it is: "current" still leads to a version that works.
  }
}

std::optional<std::string> failed_version(const InstallLayout& layout) {
  return read_marker(layout.failed_marker());
}

void remove_old_versions(const InstallLayout& layout) {
  try {
    const LayoutLock lock(layout, LayoutLock::Wait::no);
    if (lock.held()) remove_old_versions_or_throw(layout);
  } catch (const std::exception&) {
    // Left for the next start.
  }
}

}  // namespace tumblora
