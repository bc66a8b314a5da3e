/*
 * Backs the library tests with a real temporary folder and a log of published snapshots.
 * LibraryFolder creates its content with the log's callback, so what the content publishes lands
 * in SnapshotLog under its lock. Tests put files and records in place first, then load and read
 * the results back.
 */
#include "content/library_fixtures.hpp"

namespace tumblora::testing {

// The callback keeps a pointer to this log, which must outlive it.
ContentChangeCallback SnapshotLog::callback() {
  return [this](const Json& snapshot) {
    std::lock_guard guard(lock_);
    snapshots_.push_back(snapshot);
  };
}

std::vector<Json> SnapshotLog::all() const {
  std::lock_guard guard(lock_);
  return snapshots_;
}

size_t SnapshotLog::count() const {
  std::lock_guard guard(lock_);
  return snapshots_.size();
}

Json SnapshotLog::last() const {
  std::lock_guard guard(lock_);
  return snapshots_.empty() ? Json() : snapshots_.back();
}

LibraryFolder::LibraryFolder(const TestSigner* signer, std::string_view app_version)
    : dir_(folder_.path() / "content") {
  std::optional<Json> config;
  if (signer) config = test_content_config(*signer);
  content_ = create_content(dir_, config, app_version, snapshots_.callback());
}

std::filesystem::path LibraryFolder::file_of(const Json& descriptor) const {
  return dir_ / file_name_of(descriptor);
}

void LibraryFolder::put_file(const Json& descriptor, const std::string& bytes) const {
  write_text(file_of(descriptor), bytes);
}

void LibraryFolder::put_sample_files(int seed) const {
  // The file bytes come from the seed alone, so any id serves.
  const Json manifest = sample_manifest("any", seed);
  put_file(manifest["files"]["model"], sample_model_bytes(seed));
  put_file(manifest["files"]["preview"], sample_preview_bytes(seed));
}

Json install_record(const Json& envelope, std::string_view id) {
  return Json{{"envelope", envelope}, {"id", std::string(id)}};
}

void mark_installed(Content& content, const Json& envelope, const Json& manifest) {
  const std::string id = manifest["id"].get<std::string>();
  std::lock_guard guard(content.lock);
  content.state.installed[id] = InstalledToy{install_record(envelope, id), manifest};
}

std::string file_name_of(const Json& descriptor) {
  // Drops the first six characters; a shorter path throws std::out_of_range.
  return descriptor["path"].get<std::string>().substr(6);
}

}  // namespace tumblora::testing
