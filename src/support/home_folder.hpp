// The user's home folder.
#pragma once

#include <filesystem>
#include <optional>

namespace tumblora {

// $HOME, else the password database's entry; nothing when neither gives an absolute path.
std::optional<std::filesystem::path> home_folder();

}  // namespace tumblora
