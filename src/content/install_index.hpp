// The install records and the engine's content index of the content folder: installed.json (one
// {"envelope", "id"} record per installed toy) and godot-index.json ({"schemaVersion": 1, "toys":
// the toy definitions}), with the toy definition the engine is given and the test of whether a
// toy file is in place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "content/content.hpp"
#include "support/json.hpp"

namespace tumblora {

inline constexpr int kEngineIndexSchema = 1;

// The name a descriptor's file has in the content folder: its "path" less the leading "files/".
// Empty when "path" is not a string.
std::string content_file_name(const Json& descriptor);

// Where the descriptor's file lives in the content folder; nothing when its name is empty or could
// leave the folder (a separator, "." or "..").
std::optional<std::filesystem::path> content_file_path(const Content& content,
                                                       const Json& descriptor);

// Whether the file a descriptor names exists in the content folder, can be read and passes
// validate_content_bytes against the descriptor. A name that could leave the folder never passes.
bool content_file_ok(const Content& content, const Json& descriptor);

// A text equal for two descriptors exactly when content_file_ok must give both the same verdict:
// their "path", "sha256" and "bytes", the only members the check reads.
std::string content_file_key(const Json& descriptor);

// What the engine is told of an installed toy: "id", "behavior", "name" (null where absent),
// "model_path" (the absolute path of the model file) and "settings", "appearance" and "defaults"
// when the manifest has them.
Json toy_definition(const Content& content, const Json& manifest);

// {"schemaVersion": 1, "toys": definitions}.
Json engine_index(Json definitions);

// Writes installed.json and godot-index.json from the installed map, copied under the library lock
// and written after it is released. A save never overwrites a newer one. Gives the system's error
// text when the files could not be written (the old ones stay). Not to be called with the library
// lock held. `records_on_disk`, when given, is what installed.json is known to hold: the file is
// left alone when the records' text equals it.
std::optional<std::string> save_install_index(
    Content& content, std::optional<std::string_view> records_on_disk = std::nullopt);

// Writes only godot-index.json, with no toys, leaving installed.json as it is: what a library that
// cannot verify its records gives the engine.
void save_empty_engine_index(Content& content);

// Whether an installed toy or a running download still uses the model file of this name. Call
// with the library lock held.
bool model_file_needed(const ContentState& state, const std::string& file_name);

}  // namespace tumblora
