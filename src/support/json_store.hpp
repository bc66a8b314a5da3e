// Whole-file JSON stores: written compactly through a sibling "tmp" file and a rename, read
// leniently (anything unreadable counts as absent).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/json.hpp"

namespace tumblora {

// The sibling a store is first written to: the extension replaced by "tmp" (added when there is
// none), so designs.json is written as designs.tmp.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// Writes the value whole and durably: the temporary sibling is flushed to the disk, renamed over
// the target, and the folder is flushed. Saves of one target never overlap. Returns the system's
// error text of the step that failed; a failure leaves the previous target file as it was and
// removes the temporary sibling.
[[nodiscard]] std::optional<std::string> save_json_atomic(const std::filesystem::path& target,
                                                          const Json& value);

// save_json_atomic for a value already dumped compactly.
[[nodiscard]] std::optional<std::string> save_text_atomic(const std::filesystem::path& target,
                                                          const std::string& text);

// The file's one JSON value; nothing when it is missing, unreadable, not UTF-8, starts with a
// byte-order mark, nests too deeply or holds anything but one value and white space.
std::optional<Json> read_json_file(const std::filesystem::path& path);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace tumblora
