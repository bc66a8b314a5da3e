/*
 * Maps descriptors to file names, paths and keys, and writes the installed toys to disk as two
 * indexes: the library's own records and the engine's definitions. A save collects both from the
 * same state under the library lock and takes a generation number there. The files are written
 * after the lock is released, through the save queue, which uses that number to keep an older
 * state from replacing a newer one.
 */
#include "content/install_index.hpp"

#include <string_view>
#include <vector>

#include "content/content_verification.hpp"
#include "content/install_records_text.hpp"

namespace tumblora {

namespace {

constexpr std::string_view kFilesPrefix = "files/";

// A single name inside the folder: not empty, not "." or "..", no separator and no NUL byte.
bool plain_file_name(std::string_view name) {
  // The explicit length 2 makes the NUL byte part of the searched set; without it the literal
  // would end at the slash.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::filesystem::path absolute_folder(const std::filesystem::path& folder) {
  if (folder.is_absolute()) return folder;
  std::error_code ignored;
  auto absolute = std::filesystem::absolute(folder, ignored);
  // Falls back to the folder as given when no absolute form could be made.
  return absolute.empty() ? folder : absolute;
}

// An absent key stays absent in the target instead of becoming null.
void copy_if_present(Json& target, const Json& source, const char* key) {
  if (!source.is_object()) return;
  if (const auto it = source.find(key); it != source.end()) target[key] = *it;
}

}  // namespace

std::string content_file_name(const Json& descriptor) {
  const Json& path = member_or_null(descriptor, "path");
  if (!path.is_string()) return {};
  std::string_view name = path.get_ref<const std::string&>();
  // Removes one prefix only: "files/a.glb" becomes "a.glb", while "files/files/a.glb" keeps a
  // slash and is refused by content_file_path().
  if (name.starts_with(kFilesPrefix)) name.remove_prefix(kFilesPrefix.size());
  return std::string(name);
}

// Gives nothing for a name that would lead out of the folder: "files/../x" leaves "../x", which
// contains a separator.
std::optional<std::filesystem::path> content_file_path(const Content& content,
                                                       const Json& descriptor) {
  const std::string name = content_file_name(descriptor);
  if (!plain_file_name(name)) return std::nullopt;
  return content.content_dir / name;
}

bool content_file_ok(const Content& content, const Json& descriptor) {
  const auto path = content_file_path(content, descriptor);
  // A refused name fails here before the verified files are asked.
  return path && content.verified_files.passes(descriptor, *path);
}

std::string content_file_key(const Json& descriptor) {
  const Json& path = member_or_null(descriptor, "path");
  const Json& sha256 = member_or_null(descriptor, "sha256");
  const Json& bytes = member_or_null(descriptor, "bytes");
  if (!path.is_string() || !sha256.is_string() || !is_unsigned_integer(bytes)) {
    return dump_compact(Json{{"bytes", bytes}, {"path", path}, {"sha256", sha256}});
  }
  // The length of the path, the path, the digest and the size after the last line break: read
  // back in one way only, and never starting with "{" as the form above does.
  const auto& path_text = path.get_ref<const std::string&>();
  // Path "files/a.glb" with digest D and size 500 gives "11:files/a.glbD", a line break and "500".
  std::string key = std::to_string(path_text.size());
  key += ':';
  key += path_text;
  key += sha256.get_ref<const std::string&>();
  key += '\n';
  key += std::to_string(bytes.get<uint64_t>());
  return key;
}

Json toy_definition(const Content& content, const Json& manifest) {
  Json definition = Json::object();
  // These three keys are always written, as null when the manifest lacks them, unlike the optional
  // ones below.
  for (const char* key : {"id", "behavior", "name"})
    definition[key] = member_or_null(manifest, key);
  const Json& path =
      member_or_null(member_or_null(member_or_null(manifest, "files"), "model"), "path");
  std::string_view name;
  if (path.is_string()) name = path.get_ref<const std::string&>();
  while (name.starts_with(kFilesPrefix)) name.remove_prefix(kFilesPrefix.size());
  // With the folder /data/content, "files/a.glb" becomes "/data/content/a.glb".
  definition["model_path"] = (absolute_folder(content.content_dir) / name).string();
  for (const char* key : {"settings", "appearance", "defaults"}) {
    copy_if_present(definition, manifest, key);
  }
  return definition;
}

Json engine_index(Json definitions) {
  return Json{{"schemaVersion", kEngineIndexSchema}, {"toys", std::move(definitions)}};
}

// `records_on_disk` is the text the caller knows installed.json to hold, if any; it serves only to
// avoid rewriting equal records.
std::optional<std::string> save_install_index(Content& content,
                                              std::optional<std::string_view> records_on_disk) {
  InstallIndexFiles files;
  InstallRecordsText records;
  Json definitions = Json::array();
  {
    // The records' text is made under the lock instead of copying every record's envelope.
    std::lock_guard guard(content.lock);
    // One pass fills both outputs, so the two indexes describe the same toys.
    for (const auto& [id, toy] : content.state.installed) {
      records.add(toy.record);
      definitions.push_back(toy_definition(content, toy.manifest));
    }
    // Raised under the same lock as the reading, so a higher generation never stands for an older
    // state.
    files.generation = ++content.state.index_generation;
  }
  // Left unset when equal, which tells the queue to leave installed.json alone; the engine's index
  // is still handed over.
  if (!records_on_disk || !records.equals(*records_on_disk)) files.records_text = records.take();
  files.engine_index = engine_index(std::move(definitions));
  return content.index_saves.save(content.content_dir, std::move(files));
}

// Sets no records, so installed.json keeps its content while the engine's index lists no toys. It
// takes a generation like any other save, so an older save arriving later cannot undo it.
void save_empty_engine_index(Content& content) {
  InstallIndexFiles files;
  {
    std::lock_guard guard(content.lock);
    files.generation = ++content.state.index_generation;
  }
  files.engine_index = engine_index(Json::array());
  (void)content.index_saves.save(content.content_dir, std::move(files));
}

// Expects a bare name without "files/" and takes no lock, so the caller must keep the state from
// changing. Only model files are considered, not previews or presets.
bool model_file_needed(const ContentState& state, const std::string& file_name) {
  for (const auto& [id, toy] : state.installed) {
    const Json& model = member_or_null(member_or_null(toy.manifest, "files"), "model");
    if (content_file_name(model) == file_name) return true;
  }
  // Counts running downloads too, so a model being fetched for a toy not yet installed is reported
  // as needed.
  for (const auto& [id, download] : state.downloads) {
    if (download.model_file == file_name) return true;
  }
  return false;
}

}  // namespace tumblora
