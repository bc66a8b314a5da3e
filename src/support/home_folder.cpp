/*
 * Finds the home folder from the environment or the password database.
 */
#include "support/home_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tumblora {

std::optional<std::filesystem::path> home_folder() {
  std::filesystem::path home;
  // An unset or empty HOME leads to the database; a relative one gives nothing.
  if (const char* home_env = std::getenv("HOME"); home_env && *home_env) {
    home = home_env;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  if (home.empty() || !home.is_absolute()) return std::nullopt;
  return home;
}

}  // namespace tumblora
