/*
 * Gives a test its own folder and data home, and undoes both in destructors, with helpers to read
 * and write whole files.
 */
#include "support/temp_profile.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tumblora::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
  // path.
  std::string pattern = (fs::temp_directory_path() / "tumblora-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A test may have taken away the owner's rights, without which the folder's entries cannot be
  // deleted. Errors are swallowed because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

TempProfile::TempProfile() {
  if (const char* value = std::getenv("XDG_DATA_HOME")) {
    had_data_home_ = true;
    saved_data_home_ = value;
  }
  ::setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
}

// Runs before folder_ is destroyed, so the variable stops naming the folder before it is deleted.
TempProfile::~TempProfile() {
  if (had_data_home_) {
    ::setenv("XDG_DATA_HOME", saved_data_home_.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

std::string read_text(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace tumblora::testing
