#include "updates/install_layout.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "context/semantic_version.hpp"
#include "support/crypto.hpp"
#include "updates/package_unpack.hpp"

namespace tumblora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIncomingPrefix = ".incoming-";
constexpr std::string_view kLinkPrefix = ".current-";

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

}  // namespace

std::optional<InstallLayout> running_install_layout() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path version_folder = program.parent_path();
  const fs::path versions = version_folder.parent_path();
  if (versions.filename() != "versions") return std::nullopt;
  InstallLayout layout{versions.parent_path(), program.filename().string(), version_folder};
  if (!fs::is_symlink(layout.current_link(), error)) return std::nullopt;
  return layout;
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
  point_current_at(layout, std::string(version));
  return layout.launcher();
}

void restore_running_version(const InstallLayout& layout) {
  point_current_at(layout, layout.running_version.lexically_normal().filename().string());
}

void remove_old_versions(const InstallLayout& layout) {
  try {
    remove_old_versions_or_throw(layout);
  } catch (const std::exception&) {
    // Left for the next start.
  }
}

}  // namespace tumblora
