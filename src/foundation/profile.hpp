// Where the user's files live and where the installed resources are.
#pragma once

#include <filesystem>
#include <optional>

namespace tumblora {

// The folder user data belongs in: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (from $HOME, else the password database); nothing when neither is known.
std::optional<std::filesystem::path> user_data_folder();

// The profile folder (user data folder + "Tumblora"), with its "content" sub-folder created when
// possible. Ends the program with "no config directory" when the user data folder is unknown.
std::filesystem::path profile_dir();

// The folder of the running executable, or nothing when it cannot be determined.
std::optional<std::filesystem::path> resource_folder();

// The resource folder joined with a relative path; the relative path unchanged without one.
std::filesystem::path resource_path(const std::filesystem::path& relative);

}  // namespace tumblora
