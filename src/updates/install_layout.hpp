// Where the installed application lives, and the switch between its versions:
//
//   <root>/versions/<version>/   one folder per installed version (the whole application folder)
//   <root>/current               a symlink to "versions/<version>", replaced in one step
//   <root>/current/<program>     the stable launcher path the login entry and the menu start
//   <root>/.lock                 held while versions are added, switched or cleaned up (by the
//                                program and by the install script alike)
//   <root>/update-pending        the version an update started and that has not yet confirmed
//   <root>/update-failed         the last version that an update started and that failed
//
// An update unpacks the new version beside the running one and starts its program directly;
// "current" moves to the new version only once that version finished its own set-up. A new
// version that ends before that leaves "current" on the old one, and the old one's next start
// remembers the new one as failed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tumblora {

// The program's file name inside a version folder.
inline constexpr std::string_view kInstalledProgramName = "tumblora";

// The environment variable that tells a newly installed version which version it replaces.
inline constexpr const char* kReplacedVersionVariable = "TUMBLORA_REPLACED_VERSION";

struct InstallLayout {
  std::filesystem::path root;
  std::string program_name{kInstalledProgramName};
  // The version folder the running program was started from (kept by the clean-up).
  std::filesystem::path running_version;

  std::filesystem::path versions() const { return root / "versions"; }
  std::filesystem::path current_link() const { return root / "current"; }
  std::filesystem::path launcher() const { return current_link() / program_name; }
  std::filesystem::path lock_file() const { return root / ".lock"; }
  std::filesystem::path pending_marker() const { return root / "update-pending"; }
  std::filesystem::path failed_marker() const { return root / "update-failed"; }
  std::filesystem::path program_of(std::string_view version) const {
    return versions() / std::string(version) / program_name;
  }
};

// The layout of a program started from `program` ("<root>/versions/<version>/<anything>"), going
// by the folders alone: nothing when those are not a version folder beside a "current" symlink.
std::optional<InstallLayout> install_layout_of(const std::filesystem::path& program);

// The path this process's program was started from, read once at the first call (during
// start-up); nothing when it cannot be read.
std::optional<std::filesystem::path> started_program();

// The layout the running program sits in, found once from the path it was started from (so a
// program file replaced or removed while it runs changes nothing); nothing when it does not run
// from an install (for example from a build folder), and such a copy cannot update itself.
std::optional<InstallLayout> running_install_layout();

// Unpacks the package into "versions/<version>", checks that it holds the program and that the
// program reports `version` as its own ("--version"), and records the version as the pending one.
// "current" is left alone; a failure removes what was unpacked. Returns the new version's program.
// Throws std::runtime_error.
std::filesystem::path install_version(const InstallLayout& layout, std::string_view version,
                                      std::string_view package);

// The pending version could not be started: it is no longer pending and is remembered as failed.
// Failures are ignored.
void abandon_pending_version(const InstallLayout& layout);

// Called once the running version finished its set-up. When it is the pending version and was
// started as the replacement of the version "current" names, "current" moves to it (and a failure
// remembered for it is forgotten). When another version is pending, that version ended before its
// set-up finished: it is remembered as failed. Failures are ignored.
void settle_running_version(const InstallLayout& layout,
                            const std::optional<std::string>& replaced_version);

// The version remembered as failed, if any.
std::optional<std::string> failed_version(const InstallLayout& layout);

// Removes every version folder but the one "current" resolves to and the running one, and what
// interrupted installations left behind; removes nothing when "current" cannot be resolved or
// another process (the install script) holds the lock. Failures are ignored.
void remove_old_versions(const InstallLayout& layout);

}  // namespace tumblora
