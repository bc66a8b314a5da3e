/*
 * Works out the data, profile and resource folders from the environment and the running
 * executable's link. A failed lookup yields nothing or a fallback, except that the profile folder
 * cannot do without a data folder.
 */
#include "foundation/profile.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "support/fatal.hpp"
#include "support/home_folder.hpp"

namespace tumblora {

namespace fs = std::filesystem;

std::optional<fs::path> user_data_folder() {
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home) {
    fs::path path(data_home);
    // A relative value falls through to the home folder, so the result does not depend on the
    // working directory.
    if (path.is_absolute()) return path;
  }
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

fs::path profile_dir() {
  const auto base = user_data_folder();
  if (!base) fatal_error("no config directory");
  fs::path profile = *base / "Tumblora";
  std::error_code ignored;
  // This also creates the missing parents. A failure is dropped, so the returned path may not
  // exist.
  fs::create_directories(profile / "content", ignored);
  return profile;
}

std::optional<fs::path> resource_folder() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) return std::nullopt;
  return executable.parent_path();
}

fs::path resource_path(const fs::path& relative) {
  if (auto folder = resource_folder()) return *folder / relative;
  return relative;
}

}  // namespace tumblora
