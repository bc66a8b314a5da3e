// Where the installed application lives, and the switch between its versions:
//
//   <root>/versions/<version>/   one folder per installed version (the whole application folder)
//   <root>/current               a symlink to "versions/<version>", replaced in one step
//   <root>/current/<program>     the stable launcher path the program restarts through
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tumblora {

struct InstallLayout {
  std::filesystem::path root;
  std::string program_name = "tumblora";
  // The version folder the running program was started from (kept by the clean-up).
  std::filesystem::path running_version;

  std::filesystem::path versions() const { return root / "versions"; }
  std::filesystem::path current_link() const { return root / "current"; }
  std::filesystem::path launcher() const { return current_link() / program_name; }
};

// The layout the running program sits in, found from its own executable; nothing when it does not
// run from "<root>/versions/<version>/" beside a "current" symlink (for example from a build
// folder), and such a copy cannot update itself.
std::optional<InstallLayout> running_install_layout();

// Unpacks the package into "versions/<version>", checks that it holds the program, and points
// "current" at it with one rename. Until that rename nothing the running version uses is touched;
// a failure removes what was unpacked. Returns the launcher path. Throws std::runtime_error.
std::filesystem::path install_version(const InstallLayout& layout, std::string_view version,
                                      std::string_view package);

// Points "current" back at the running version (after the installed one failed to start).
// Throws std::filesystem::filesystem_error.
void restore_running_version(const InstallLayout& layout);

// Removes every version folder but the one "current" resolves to and the running one, and what
// interrupted installations left behind; removes nothing when "current" cannot be resolved.
// Failures are ignored.
void remove_old_versions(const InstallLayout& layout);

}  // namespace tumblora
