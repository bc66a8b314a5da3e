#include "content/unrecorded_models.hpp"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "content/install_index.hpp"

namespace tumblora {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> model_file_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return names;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code kind_error;
    if (it->is_directory(kind_error)) continue;
    std::string name = it->path().filename().string();
    if (name.ends_with(".glb")) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

void delete_unrecorded_models(Content& content) {
  for (const std::string& name : model_file_names(content.content_dir)) {
    // Checked and deleted under the lock: a download that registers meanwhile either keeps the
    // file or finds it gone and fetches it.
    std::lock_guard guard(content.lock);
    if (model_file_needed(content.state, name)) continue;
    std::error_code ignored;
    fs::remove(content.content_dir / name, ignored);
  }
}

}  // namespace tumblora
