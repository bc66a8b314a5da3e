// Keeping a store file that could not be loaded, so that the first save does not destroy it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tumblora {

// Puts the file's current content beside it under "<name>.bad" (or "<name>.bad.2", ".bad.3"…
// when that name is taken; an earlier copy is never replaced). A file that no longer exists needs
// nothing kept. Returns the system's error text when the content could not be kept.
[[nodiscard]] std::optional<std::string> keep_unreadable_file(const std::filesystem::path& file);

}  // namespace tumblora
